// Answers each key read from standard input, one per line, with its text in UTF-8 on a
// line of its own, looking it up afresh each time as the client does.

#include <iostream>
#include <string>

#include "app/texts.h"
#include "platform/codepage.h"

int main() {
    SelectLanguage();
    std::string key;
    while (std::getline(std::cin, key)) {
        std::u16string text = LoadLocalText(plat::MultiByteToWide(plat::CP_UTF8, key));
        std::cout << plat::WideToMultiByte(plat::CP_UTF8, text) << std::endl;
    }
    return 0;
}
