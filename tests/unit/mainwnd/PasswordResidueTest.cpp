// The page handlers that take a password hand it to the device service and keep no copy
// on the UI thread's stack, where a crash dump would find it, on every way out.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel.h"
#include "support/case_name.h"
#include "unit/device/StackResidue.h"
#include "unit/mainwnd/MainWndFixture.h"

namespace mainwndtest {
namespace {

// Short enough to be kept inside the string objects themselves, on the stack.
const std::u16string kPassword = u"Wq4zKx9";
const std::u16string kOther = u"Other12";

struct HandlerCase {
    const char* name;
    bool registered;
    std::vector<std::pair<const char16_t*, std::u16string>> fields;
    void (CMainWnd::*handler)();
    friend void PrintTo(const HandlerCase& c, std::ostream* os) { *os << c.name; }
};

const HandlerCase kHandlerCases[] = {
    {"password login", true, {{u"edit_checkpasswd", kPassword}}, &CMainWnd::OnCheckPwdBtnCommand},
    {"registration",
     false,
     {{u"edit_1_setpasswd", kPassword}, {u"edit_2_setpasswd", kPassword}},
     &CMainWnd::OnSetPasswdBtnCommand},
    {"registration, second differs",
     false,
     {{u"edit_1_setpasswd", kPassword}, {u"edit_2_setpasswd", kOther}},
     &CMainWnd::OnSetPasswdBtnCommand},
    {"registration, second empty", false, {{u"edit_1_setpasswd", kPassword}}, &CMainWnd::OnSetPasswdBtnCommand},
    {"change",
     true,
     {{u"edit_1_modifypasswd", kPassword}, {u"edit_2_modifypasswd", kPassword}},
     &CMainWnd::OnModifyPasswd},
    {"change, second differs",
     true,
     {{u"edit_1_modifypasswd", kPassword}, {u"edit_2_modifypasswd", kOther}},
     &CMainWnd::OnModifyPasswd},
};

class PasswordHandlers : public MainWndTest, public ::testing::WithParamInterface<HandlerCase> {};

TEST_P(PasswordHandlers, PasswordHandlersLeaveNoCopyOnTheStack) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "locals live on the sanitizer's own stack here";
#endif
    const HandlerCase& c = GetParam();
    ASSERT_TRUE(Open({.password = c.registered ? "Stored-Password-0123456" : ""}));
    for (const auto& [name, text] : c.fields) Edit(name)->SetText(text.c_str());
    test_support::StackResidue ui([&] { (window->*c.handler)(); });
    // The command's result would end the client after a change: it is not handled.
    window->m_FingerModuleHandle.WaitForWorker(plat::INFINITE);
    plat::DestroyWindow(window->GetHWND());
    window = nullptr;
    Pump();
    ASSERT_TRUE(ui.Measured());
    EXPECT_FALSE(ui.Holds(test_support::Utf16Bytes(kPassword)));
    // A moved short string clears its first byte only.
    EXPECT_FALSE(ui.Holds("q4zKx9"));
}

INSTANTIATE_TEST_SUITE_P(MainWnd, PasswordHandlers, ::testing::ValuesIn(kHandlerCases), test_support::CaseName());

}  // namespace
}  // namespace mainwndtest
