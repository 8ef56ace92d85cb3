#include <gtest/gtest.h>

#include "mainwnd/MainWnd.h"
#include "platform/utf8.h"

namespace {

TEST(NotifyRouteTest, FirstMatchingRowByTypeThenSender) {
    struct Case {
        const char16_t* type;
        const char16_t* sender;
        const char16_t* routeType;    // null: no row matches
        const char16_t* routeSender;  // null: a row for any sender
    };
    const Case cases[] = {
        {u"click", u"btn_zhuce", u"click", u"btn_zhuce"},
        {u"click", u"btn_listitem_more", u"click", u"btn_listitem_"},
        {u"click", u"btn_listitem_delete_txt", u"click", u"btn_listitem_"},
        // The prefix must stand at the start of the name.
        {u"click", u"my_btn_listitem_more", nullptr, nullptr},
        {u"click", u"btn_listitem", nullptr, nullptr},
        {u"click", u"btn_Version", u"click", u"btn_Version"},
        {u"click", u"closebtn", nullptr, nullptr},
        // Names are compared exactly.
        {u"click", u"BTN_ZHUCE", nullptr, nullptr},
        // Other types do not look at the sender.
        {u"valuechanged", u"btn_zhuce", u"valuechanged", nullptr},
        {u"itemselect", u"list_zhiwen", u"itemselect", nullptr},
        {u"textchanged", u"", u"textchanged", nullptr},
        {u"return", u"edit_checkpasswd", nullptr, nullptr},
        {u"setfocus", u"btn_zhuce", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(plat::ToUtf8Replacing(std::u16string(c.type) + u" " + c.sender));
        const CMainWnd::NotifyRoute* route = CMainWnd::FindNotifyRoute(c.type, c.sender);
        if (!c.routeType) {
            EXPECT_EQ(route, nullptr);
            continue;
        }
        ASSERT_NE(route, nullptr);
        EXPECT_EQ(ui::CDuiString(route->type), c.routeType);
        EXPECT_EQ(ui::CDuiString(route->sender), c.routeSender ? c.routeSender : u"");
    }
}

}  // namespace
