/*
 * Picks one of two ini file names from the system language, then answers each text lookup by
 * joining that name to the executable's folder and reading the key there. SelectLanguage has to
 * run before the first lookup, since until then the path stops at the folder.
 */
#include "app/texts.h"

#include "platform/host.h"
#include "platform/module.h"
#include "platform/profile.h"

namespace {

// Written once by SelectLanguage before any other thread starts.
std::u16string g_languageFile;

}  // namespace

bool IsChineseLanguage(uint16_t langId) {
    return langId == 0x0804 || langId == 0x0C04 || langId == 0x1004 || langId == 0x1404;
}

void SelectLanguage() {
    g_languageFile = IsChineseLanguage(plat::GetSystemDefaultLangID()) ? u"Chinese.ini" : u"English.ini";
}

const std::u16string& LanguageFileName() { return g_languageFile; }

std::u16string LoadLocalText(std::u16string_view key) {
    char16_t modulePath[260] = {};
    plat::GetModuleFileName(nullptr, modulePath, 260);
    std::u16string path(modulePath);
    path.erase(path.rfind(u'\\') + 1);  // npos + 1 == 0: no folder, no file
    path += g_languageFile;

    char16_t text[128] = {};
    plat::GetPrivateProfileString(u"MessageBox", key, u"", text, 128, path);
    return text;
}
