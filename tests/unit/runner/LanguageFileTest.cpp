/*
 * Runs EditIniText over a table of language files and compares the whole resulting text, so an
 * unwanted change anywhere else fails too. The section is always MessageBox, and each case sets or
 * removes one key.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/runner/RunFolder.h"

namespace scenario {
namespace {

TEST(ScenarioLanguageFile, EditsOnlyTheKeyOfItsSection) {
    // SetTextOK stands in both sections, so an edit that ignores the section would also change
    // "keep".
    const std::string base = "[MessageBox]\nAppName=Tessaly\nSetTextOK=OK\n\n[Other]\nSetTextOK=keep\n";
    // Starts with a UTF-8 byte order mark and uses CRLF; both must survive the edit.
    const std::string crlf = "\xEF\xBB\xBF[MessageBox]\r\nSetTextOK=OK\r\n";
    // Names match without regard to case, and the line takes the spelling of the edit. A new key
    // goes before the blank line that closes its section, and a missing section is appended.
    const struct {
        std::string ini;
        const char* key;
        const char* text;  // null: remove the key
        std::string result;
    } cases[] = {
        {base, "SetTextOK", "Fine", "[MessageBox]\nAppName=Tessaly\nSetTextOK=Fine\n\n[Other]\nSetTextOK=keep\n"},
        {base, "settextok", "Fine", "[MessageBox]\nAppName=Tessaly\nsettextok=Fine\n\n[Other]\nSetTextOK=keep\n"},
        {base, "TextAdmin", "boss",
         "[MessageBox]\nAppName=Tessaly\nSetTextOK=OK\nTextAdmin=boss\n\n[Other]\nSetTextOK=keep\n"},
        {base, "SetTextOK", nullptr, "[MessageBox]\nAppName=Tessaly\n\n[Other]\nSetTextOK=keep\n"},
        {base, "Missing", nullptr, base},
        // The reader drops outer blanks and one pair of quotes; such texts go in quotes.
        {base, "AppName", " padded ", "[MessageBox]\nAppName=\" padded \"\nSetTextOK=OK\n\n[Other]\nSetTextOK=keep\n"},
        {base, "AppName", "\"q\"", "[MessageBox]\nAppName=\"\"q\"\"\nSetTextOK=OK\n\n[Other]\nSetTextOK=keep\n"},
        {base, "AppName", "", "[MessageBox]\nAppName=\nSetTextOK=OK\n\n[Other]\nSetTextOK=keep\n"},
        {crlf, "SetTextOK", "确定", "\xEF\xBB\xBF[MessageBox]\r\nSetTextOK=确定\r\n"},
        {"[Other]\nA=1\n", "SetTextOK", "OK", "[Other]\nA=1\n\n[MessageBox]\nSetTextOK=OK\n"},
        {"", "SetTextOK", "OK", "[MessageBox]\nSetTextOK=OK\n"},
        {"; note\n[ messagebox ]\n;SetTextOK=old\nSetTextOK = old \n", "SetTextOK", "new",
         "; note\n[ messagebox ]\n;SetTextOK=old\nSetTextOK=new\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini + " / " + c.key);
        // An empty text differs from a null one: the first leaves "AppName=", the second removes
        // the line.
        std::string text = c.text ? c.text : "";
        EXPECT_EQ(EditIniText(c.ini, "MessageBox", c.key, c.text ? &text : nullptr), c.result);
    }
}

}  // namespace
}  // namespace scenario
