// Numbers in layout attributes as skins write them, and as a mistyped skin might.

#include <gtest/gtest.h>

#include "ui/AttributeValues.h"

namespace {

TEST(AttributeValues, NumbersListsAndOutOfRangeValues) {
    const struct {
        const char16_t* value;
        ui::RECT rect;
    } cases[] = {
        {u"1,2,3,4", {1, 2, 3, 4}},
        {u" 5, -6 ,+7", {5, -6, 7, 0}},
        {u"", {0, 0, 0, 0}},
        {u"x,7", {0, 7, 0, 0}},
        // Past what any layout means, numbers stop where two of them multiply within an int.
        {u"32767,-32767,32768,-32768", {32767, -32767, 32767, -32767}},
        {u"99999999999,-99999999999", {32767, -32767, 0, 0}},
        {u"2147483647,-2147483648,2147483648", {32767, -32767, 32767, 0}},
    };
    for (const auto& c : cases) {
        ui::RECT r = ui::ParseRect(c.value);
        EXPECT_EQ(r.left, c.rect.left);
        EXPECT_EQ(r.top, c.rect.top);
        EXPECT_EQ(r.right, c.rect.right);
        EXPECT_EQ(r.bottom, c.rect.bottom);
    }
    EXPECT_EQ(ui::ParseInt(u"99999999999"), 32767);
    EXPECT_EQ(ui::ParseSize(u"-99999999999999999999999,3").cx, -32767);
    EXPECT_TRUE(ui::ParseBool(u"TRUE"));
    EXPECT_FALSE(ui::ParseBool(u"false"));
}

}  // namespace
