/*
 * Checks the SDK's user list against a drive with three registered fingers: how names come back as
 * UTF-16 in a 26-byte field, and how users are deleted and renamed by id. Listing goes by position
 * and editing by id, and the two part ways once a user is deleted.
 */
#include <functional>

#include "unit/sdk/SdkFixture.h"

namespace {

class UsersTest : public SdkTest {
protected:
    void SetUp() override {
        SdkTest::SetUp();
        sim::DriveSpec spec = Registered();
        spec.fingers = {{"A", "admin"}, {"B", "\xe5\xb0\x8f\xe6\x98\x8e"}, {"C", "abcdefghijklmnop"}};
        AddDrive(spec);
    }

    static std::u16string Units(const _FingerPrint& record) {
        std::u16string units;
        // The low byte comes first, so 0x61 0x00 gives u'a'; the 26 bytes make at most 13 units,
        // and the padding zeros are trimmed below.
        for (size_t i = 0; i < sizeof record.name; i += 2)
            units += static_cast<char16_t>(record.name[i] | record.name[i + 1] << 8);
        while (!units.empty() && units.back() == 0) units.pop_back();
        return units;
    }
};

TEST_F(UsersTest, ListGivesUtf16NamesInSdkStorage) {
    // The third name was registered with 16 letters and is cut to the 13 that fit.
    const std::vector<std::u16string> names{u"admin", u"\u5c0f\u660e", u"abcdefghijklm"};
    _FingerPrint* first = nullptr;
    for (signed char i = 0; i < 3; ++i) {
        _FingerPrint* p = vsListUsers(path, i);
        ASSERT_NE(p, nullptr) << int(i);
        EXPECT_EQ(p->id, i + 1);
        EXPECT_EQ(Units(*p), names[static_cast<size_t>(i)]);
        if (!first) first = p;
        EXPECT_EQ(p, first);  // the same storage, refilled by every call
    }
    EXPECT_EQ(vsListUsers(path, 3), nullptr);
    EXPECT_EQ(vsListUsers(path, -1), nullptr);
    // Exactly 26 bytes: the full 13-unit name leaves no terminator.
    _FingerPrint* full = vsListUsers(path, 2);
    EXPECT_EQ(full->name[24], 'm');
    EXPECT_EQ(full->name[25], 0);
}

TEST_F(UsersTest, DeleteAndRenameByIdWithThePassword) {
    char password[32] = "abc123";
    // The client hands its own ANSI name to delete; the id decides.
    ASSERT_EQ(vsDeleteOneUser(path, Record(2, "whatever", password)), SDK_OK);
    EXPECT_EQ(vsDeleteOneUser(path, Record(2, "whatever", password)), SDK_NO_SUCH_USER);
    ASSERT_EQ(vsEditOneUser(path, Record(3, "carol", password)), SDK_OK);
    EXPECT_EQ(vsEditOneUser(path, Record(9, "nobody", password)), SDK_NO_SUCH_USER);
    sim::Drive d = DriveState();
    // Ids are not renumbered: with 2 gone, 1 and 3 remain, and position 1 in the list now holds id
    // 3.
    ASSERT_EQ(d.fingers.size(), 2u);
    EXPECT_EQ(d.fingers[0].id, 1);
    EXPECT_EQ(d.fingers[1].id, 3);
    EXPECT_EQ(sim::NameToUtf8(d.fingers[1].name), "carol");
    // Renaming must leave the finger's template alone.
    EXPECT_EQ(d.fingers[1].templ, "C");
    ASSERT_NE(vsListUsers(path, 1), nullptr);
    EXPECT_EQ(Units(*vsListUsers(path, 1)), u"carol");
}

}  // namespace
