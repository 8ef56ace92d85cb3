/*
 * Checks that the module file name is the running executable's path in Windows form on drive Z,
 * and that mapping it back gives the target of /proc/self/exe.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/host.h"
#include "platform/module.h"

TEST(ModuleFileName, IsTheExecutableOnDriveZAndMapsBack) {
    char16_t path[260] = {};
    plat::DWORD n = plat::GetModuleFileName(nullptr, path, 260);
    std::u16string wide(path);
    ASSERT_EQ(n, wide.size());
    ASSERT_TRUE(wide.starts_with(u"Z:\\")) << plat::WideToMultiByte(plat::CP_UTF8, wide);
    EXPECT_EQ(wide.find(u'/'), std::u16string::npos);
    EXPECT_EQ(plat::MapPath(plat::WideToMultiByte(plat::CP_UTF8, wide)),
              std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(plat::GetModuleFileName(plat::GetModuleHandle(nullptr), path, 260), n);
}

TEST(ModuleFileName, CutsToTheBufferAndSaysSo) {
    // Room for seven characters and the terminator. The call returns the full 8, not 7, so the
    // last error is checked as well.
    char16_t path[8];
    EXPECT_EQ(plat::GetModuleFileName(nullptr, path, 8), 8u);
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::u16string(path), plat::ExecutablePath().substr(0, 7));
}
