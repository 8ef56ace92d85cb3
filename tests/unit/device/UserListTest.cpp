/*
 * Checks how the service lists, renames and deletes the fingerprints of a drive that holds alice
 * at index 0 and bob at index 1. Renaming and deleting ask through a message dialog, whose answers
 * are scripted before the call and whose use is inspected after it, while message boxes are
 * collected by the fixture. The simulated drive is then read again to see whether the change
 * reached it.
 */
#include <cstring>

#include "app/texts.h"
#include "dialogs/MessageDlg.h"
#include "platform/message_box.h"
#include "support/case_name.h"
#include "unit/device/DeviceFixture.h"
#include "unit/device/MessageDlgDouble.h"

namespace devtest {
namespace {

struct Box {
    std::u16string text;
    std::u16string caption;
};

class UserListTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        boxes.clear();
        plat::SetMessageBoxPresenter(
            [this](plat::HWND owner, const std::u16string& text, const std::u16string& caption, unsigned) {
                // Message boxes are expected without an owner, unlike the dialog, which must
                // belong to the test window.
                EXPECT_EQ(owner, nullptr);
                boxes.push_back({text, caption});
                return plat::IDOK;
            });
        AddAndOpen({.password = "pw", .fingers = {{"A", "alice"}, {"B", "bob"}}});
        // Fills the password cache without running a command, since a rename hands this buffer to
        // the drive.
        std::strcpy(internals->m_szAdminPwd, "pw");
    }
    void TearDown() override {
        // The presenter captures this fixture, so it has to go before the fixture does.
        plat::SetMessageBoxPresenter({});
        DeviceTest::TearDown();
    }

    // Fetches the list anew on each call and gives null for an index past its end. The record
    // stays the service's own, so callers do not free it.
    _FingerPrint* Listed(size_t index) {
        std::vector<_FingerPrint*> list;
        svc->GetUserList(list);
        return index < list.size() ? list[index] : nullptr;
    }

    std::vector<Box> boxes;
};

TEST_F(UserListTest, ListHoldsAnsiNamesInDriveOrder) {
    // The name changes after the drive was opened, so the list below must come from a new read and
    // not from anything loaded on opening.
    ASSERT_TRUE(sim::UpdateMachine([](sim::Machine& m) {
                    m.drives[0].fingers[1].name = NameField(u"thirteen-char");
                    return true;
                }).ok());
    std::vector<_FingerPrint*> list;
    svc->GetUserList(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list, internals->m_vecUsers);
    EXPECT_STREQ(reinterpret_cast<const char*>(list[0]->name), "alice");
    EXPECT_STREQ(reinterpret_cast<const char*>(list[1]->name), "thirteen-char");
    EXPECT_EQ(list[1]->id, DriveState().fingers[1].id);

    // Records handed out earlier stay readable after later refreshes.
    _FingerPrint* earlier = list[0];
    EXPECT_EQ(svc->RefreshUserList(), 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(earlier->name), "alice");
}

struct RenameRefusalCase {
    const char* name;
    // The dialog's result, then the text typed into it: {1, "bob"} confirms with bob, while {0,
    // "carol"} declines although the name would have been free.
    dlgdouble::Answer answer;
    const char16_t* boxKey;  // null: no box
    friend void PrintTo(const RenameRefusalCase& c, std::ostream* os) { *os << c.name; }
};

const RenameRefusalCase kRenameRefusalCases[] = {
    {"declined", {0, "carol"}, nullptr},
    {"empty name", {1, ""}, u"MessageBoxNameNull"},
    {"another fingerprint's name", {1, "bob"}, u"MessageBoxNameAlreadyExist"},
    {"its own name", {1, "alice"}, u"MessageBoxNameAlreadyExist"},
};

class RenameRefusals : public UserListTest, public ::testing::WithParamInterface<RenameRefusalCase> {};

TEST_P(RenameRefusals, RenameRefusalsLeaveTheDriveAlone) {
    const RenameRefusalCase& c = GetParam();
    dlgdouble::Script({c.answer});
    _FingerPrint* alice = Listed(0);
    ASSERT_NE(alice, nullptr);

    EXPECT_EQ(svc->RenameUser(alice), -1);

    // A single dialog also for a rejected name: the rename gives up rather than asking again. The
    // count is asserted because the lines below index the first call.
    ASSERT_EQ(dlgdouble::Calls().size(), 1u);
    EXPECT_EQ(dlgdouble::Calls()[0].mode, MSGDLG_RENAME);
    EXPECT_EQ(dlgdouble::Calls()[0].text, LoadLocalText(u"MessageBoxRename"));
    EXPECT_EQ(dlgdouble::Calls()[0].owner, window);
    // A rename passes a buffer for the new name to come back in; a delete passes none.
    EXPECT_TRUE(dlgdouble::Calls()[0].hadBuffer);
    if (c.boxKey) {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, LoadLocalText(c.boxKey));
        EXPECT_EQ(boxes[0].caption, LoadLocalText(u"MessageBoxPrompts"));
    } else {
        EXPECT_TRUE(boxes.empty());
    }
    EXPECT_EQ(Utf16Name(DriveState().fingers[0].name), "alice");
}

INSTANTIATE_TEST_SUITE_P(UserList, RenameRefusals, ::testing::ValuesIn(kRenameRefusalCases), test_support::CaseName());

TEST_F(UserListTest, RenameStoresTheNewNameWithThePassword) {
    dlgdouble::Script({{1, "carol"}});
    _FingerPrint* alice = Listed(0);
    ASSERT_NE(alice, nullptr);
    EXPECT_EQ(svc->RenameUser(alice), 0);
    // A copy: the packed record's pointer is not aligned for a reference to bind to.
    const char* authText = alice->authText;
    // Two char pointers are compared by address here, so the record must point at the service's
    // own cache and not at a copy with equal text.
    EXPECT_EQ(authText, internals->m_szAdminPwd);
    EXPECT_EQ(Utf16Name(DriveState().fingers[0].name), "carol");
    EXPECT_STREQ(reinterpret_cast<const char*>(Listed(0)->name), "carol");
    EXPECT_TRUE(boxes.empty());
}

struct DeleteCase {
    const char* name;
    int answer;
    int expected;
    size_t fingersLeft;
    friend void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }
};

const DeleteCase kDeleteCases[] = {
    {"declined", 0, -1, 2},
    {"confirmed", 1, 0, 1},
};

class Deletions : public UserListTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(Deletions, DeleteAsksFirst) {
    const DeleteCase& c = GetParam();
    dlgdouble::Script({{c.answer, ""}});
    // Deleting the second finger leaves alice at index 0, which the checks below rely on in both
    // cases.
    _FingerPrint* bob = Listed(1);
    ASSERT_NE(bob, nullptr);

    EXPECT_EQ(svc->DeleteUser(bob), c.expected);

    ASSERT_EQ(dlgdouble::Calls().size(), 1u);
    EXPECT_EQ(dlgdouble::Calls()[0].mode, MSGDLG_QUESTION);
    EXPECT_EQ(dlgdouble::Calls()[0].text, LoadLocalText(u"MessageBoxDeletePrompts"));
    EXPECT_FALSE(dlgdouble::Calls()[0].hadBuffer);
    sim::Drive drive = DriveState();
    ASSERT_EQ(drive.fingers.size(), c.fingersLeft);
    EXPECT_EQ(Utf16Name(drive.fingers[0].name), "alice");
    // The sensor must be off whether or not the delete went ahead.
    EXPECT_FALSE(drive.sensor.powered);
    // A confirmed delete pauses once for 500 ms; a declined one returns without that pause.
    EXPECT_EQ(CountSleeps(500), c.answer == 1 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(UserList, Deletions, ::testing::ValuesIn(kDeleteCases), test_support::CaseName());

}  // namespace
}  // namespace devtest
