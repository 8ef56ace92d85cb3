/*
 * Exercises the fingerprint list of the management area: how its rows are filled, opened, deleted
 * and renamed. A test enrols fingers on the simulated drive, logs in by password to reach the
 * list, then clicks controls inside a row by name. It compares the rows, the recorded dialogs and,
 * for deletion, the fingers left on the drive. A dialog's answer has to be queued before the
 * click, since the dialog comes up while the click is being handled.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "dialogs/MessageDlg.h"
#include "ui/Button.h"
#include "unit/mainwnd/DialogScript.h"
#include "unit/mainwnd/MainWndFixture.h"

namespace mainwndtest {
namespace {

class ManagementTest : public MainWndTest {
protected:
    // The first string of a pair is the finger, the second the name its row shows. An ASSERT that
    // fails here returns from this helper alone; the calling test still runs on.
    void OpenWithFingers(const std::vector<std::pair<std::string, std::string>>& fingers) {
        ASSERT_NE(Open({.password = "abc123", .fingers = fingers}), nullptr);
        Edit(u"edit_checkpasswd")->SetText(u"abc123");
        window->OnCheckPwdBtnCommand();
        ASSERT_TRUE(PumpUntilIdle());
        ASSERT_TRUE(Shown(u"operator_zhiwen"));
        // Drops whatever dialogs the login brought up, so that the tests count from zero.
        dialogscript::Reset();
    }
    ui::CControlUI* Row(int index) { return window->m_pListZhiwen->GetItemAt(index); }
    // The search starts at the row because the rows share their control names; a search from the
    // window's root could not tell them apart.
    ui::CControlUI* InRow(int index, const char16_t* name) {
        return window->GetPaintManager().FindSubControlByName(Row(index), name);
    }
    // Activate has to report success, so a button that refuses the click fails here and not in a
    // later comparison. Pump then handles what the click left waiting, so the caller sees the
    // finished state.
    void ClickInRow(int index, const char16_t* name) {
        ASSERT_TRUE(static_cast<ui::CButtonUI*>(InRow(index, name)->GetInterface(u"Button"))->Activate());
        Pump();
    }
    void OpenRow(int index) {
        window->m_pListZhiwen->SelectItem(index);
        Pump();
    }
    std::vector<int> Heights() {
        std::vector<int> heights;
        for (int i = 0; i < window->m_pListZhiwen->GetCount(); ++i) heights.push_back(Row(i)->GetFixedHeight());
        return heights;
    }
    // A row counts as open when its action row, hl_bottom, is visible; Heights() checks the same
    // state by size, 50 closed and 100 open.
    std::vector<bool> OpenRows() {
        std::vector<bool> open;
        for (int i = 0; i < window->m_pListZhiwen->GetCount(); ++i) open.push_back(InRow(i, u"hl_bottom")->IsVisible());
        return open;
    }
};

TEST_F(ManagementTest, RowsFollowTheDriveAndCarryTheirIds) {
    OpenWithFingers({{"A", "admin"}, {"B", "bob"}, {"C", "josé"}});
    ASSERT_EQ(window->m_pListZhiwen->GetCount(), 3);
    // Names travel in the ANSI code page (1252 here).
    const std::u16string names[] = {u"admin", u"bob", u"josé"};
    for (int i = 0; i < 3; ++i) {
        std::u16string id = Row(i)->GetName().str();
        // Ids are one-based and in list order: index 0 gives "1", index 2 gives "3". The single
        // character limits this expectation to nine rows.
        EXPECT_EQ(id, std::u16string(1, static_cast<char16_t>(u'1' + i)));
        EXPECT_EQ(InRow(i, u"lab_listitem_name")->GetText().str(), names[i]);
        for (const char16_t* button : {u"btn_listitem_more", u"btn_listitem_delete", u"btn_listitem_rename",
                                       u"btn_listitem_delete_txt", u"btn_listitem_rename_txt"}) {
            // The buttons have the same names in each row, so the id in their user data is what
            // ties a click to its fingerprint.
            EXPECT_EQ(InRow(i, button)->GetUserData().str(), id);
        }
    }
    EXPECT_EQ(Heights(), (std::vector<int>{50, 50, 50}));
    EXPECT_EQ(OpenRows(), (std::vector<bool>{false, false, false}));
}

TEST_F(ManagementTest, SelectionOpensOneRowAndMoreTogglesIt) {
    OpenWithFingers({{"A", "admin"}, {"B", "bob"}, {"C", "carol"}});
    OpenRow(1);
    EXPECT_EQ(Heights(), (std::vector<int>{50, 100, 50}));
    EXPECT_EQ(OpenRows(), (std::vector<bool>{false, true, false}));

    // Closing only shrinks the row back over its action row and clears the selection.
    ClickInRow(1, u"btn_listitem_more");
    EXPECT_EQ(Heights(), (std::vector<int>{50, 50, 50}));
    EXPECT_EQ(window->m_pListZhiwen->GetCurSel(), -1);
    // On a closed row the same button opens it and also selects it, so the selection moves from -1
    // to 2.
    ClickInRow(2, u"btn_listitem_more");
    EXPECT_EQ(Heights(), (std::vector<int>{50, 50, 100}));
    EXPECT_EQ(OpenRows(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(window->m_pListZhiwen->GetCurSel(), 2);
}

TEST_F(ManagementTest, DeleteAsksAndKeepsTheLastFingerprint) {
    OpenWithFingers({{"A", "admin"}, {"B", "bob"}});
    // Declined: nothing changes, no message beyond the question.
    OpenRow(1);
    dialogscript::AnswerNext({0});
    ClickInRow(1, u"btn_listitem_delete");
    ASSERT_EQ(dialogscript::Calls().size(), 1u);
    EXPECT_EQ(dialogscript::Calls()[0].mode, MSGDLG_QUESTION);
    EXPECT_EQ(window->m_pListZhiwen->GetCount(), 2);
    EXPECT_EQ(DriveState().fingers.size(), 2u);

    // The caption under the icon acts the same.
    dialogscript::Reset();
    dialogscript::AnswerNext({1});
    ClickInRow(1, u"btn_listitem_delete_txt");
    EXPECT_EQ(dialogscript::Calls().size(), 1u);
    ASSERT_EQ(window->m_pListZhiwen->GetCount(), 1);
    // The remaining row has id "1", and the window's user list and the drive have shrunk along
    // with the list.
    EXPECT_EQ(Row(0)->GetName().str(), u"1");
    EXPECT_EQ(window->m_vecUsers.size(), 1u);
    ASSERT_EQ(DriveState().fingers.size(), 1u);

    dialogscript::Reset();
    OpenRow(0);
    dialogscript::AnswerNext({1});
    ClickInRow(0, u"btn_listitem_delete");
    // The one dialog is the refusal itself: with a single fingerprint left no question comes
    // first, and the queued 1 does not bring about a deletion.
    ASSERT_EQ(dialogscript::Calls().size(), 1u);
    EXPECT_EQ(dialogscript::Calls()[0].text, Text(u"MessageBoxTheLasterUnableDelete"));
    EXPECT_EQ(window->m_pListZhiwen->GetCount(), 1);
    EXPECT_EQ(DriveState().fingers.size(), 1u);
}

TEST_F(ManagementTest, RenameRebuildsTheListEvenWhenCancelled) {
    OpenWithFingers({{"A", "admin"}, {"B", "bob"}});
    OpenRow(0);
    // Enabled by hand so that the last check means something: the button is locked after a login,
    // and only a fresh lock during the rename can turn it off again.
    Control(u"btn_operator_udisk")->SetEnabled(true);
    dialogscript::AnswerNext({0});
    ClickInRow(0, u"btn_listitem_rename_txt");
    ASSERT_EQ(dialogscript::Calls().size(), 1u);
    EXPECT_EQ(dialogscript::Calls()[0].mode, MSGDLG_RENAME);
    // Row 0 was open at 100 before the click; both rows at 50 show that the list was rebuilt
    // although the answer was 0.
    EXPECT_EQ(Heights(), (std::vector<int>{50, 50}));
    EXPECT_EQ(OpenRows(), (std::vector<bool>{false, false}));
    EXPECT_FALSE(Control(u"btn_operator_udisk")->IsEnabled());
}

TEST_F(ManagementTest, AreaSwitchKeepsTheChosenTab) {
    OpenWithFingers({{"A", "admin"}});
    window->OnOperatorUdisk();
    window->ShowPage(window->m_pCheckPasswd);
    // The fingerprint page is asked for by name, yet the disk page chosen before must come up,
    // because leaving the area does not reset its tab.
    window->ShowPage(window->m_pOperatorZhiwen);
    EXPECT_TRUE(Shown(u"green"));
    EXPECT_FALSE(Shown(u"white"));
    EXPECT_TRUE(Shown(u"operator_udisk"));
    EXPECT_FALSE(Shown(u"operator_zhiwen"));
}

}  // namespace
}  // namespace mainwndtest
