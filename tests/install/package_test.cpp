// The Debian package `cpack -G DEB` made from the build folder, read with dpkg-deb: it holds
// the installed tree under /usr, declares what the client needs to run, and its unpacked
// files run.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "install/installed_client.h"
#include "install/installed_tree.h"

namespace {

namespace fs = std::filesystem;
using test_support::ChildProcess;
using test_support::ChildResult;

// SetUp runs anew for each test, so every test reads the package into its own temporary folder and
// TearDown takes that folder away.
class DebianPackageTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const fs::directory_entry& entry : fs::directory_iterator(TESSALY_PACKAGE_DIR)) {
            if (entry.path().extension() == ".deb") m_packages.push_back(entry.path().string());
        }
        // Exactly one package may lie in the folder: the directory order is unspecified, so with
        // two of them the one tested would be a matter of chance.
        ASSERT_EQ(m_packages.size(), 1u);
        m_package = m_packages[0];
        m_work = test_support::MakeTempDir();
        ASSERT_FALSE(m_work.empty());
    }

    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp, when no folder was made yet and
        // m_work is still empty.
        if (!m_work.empty()) fs::remove_all(m_work);
    }

    // The value of one control field, without its final newline. For empty output find_last_not_of
    // gives npos, and npos + 1 is 0, so the result is an empty string.
    std::string Field(const std::string& name) {
        ChildResult field = test_support::RunTool({"dpkg-deb", "--field", m_package, name});
        EXPECT_TRUE(field.exited && field.exitCode == 0) << field.err;
        return field.out.substr(0, field.out.find_last_not_of('\n') + 1);
    }

    std::string m_work;
    std::vector<std::string> m_packages;
    std::string m_package;
};

TEST_F(DebianPackageTest, DeclaresTheLibrariesAndTheFilesTheClientLoadsAtRunTime) {
    EXPECT_EQ(Field("Package"), "tessaly");
    EXPECT_EQ(Field("Version"), TESSALY_VERSION);
    std::set<std::string> depends;
    // Each item is cut down to its bare name: " libc6 (>= 2.34)" loses its leading space, then
    // everything from the next space on, and leaves "libc6".
    std::istringstream list(Field("Depends"));
    for (std::string item; std::getline(list, item, ',');) {
        item.erase(0, item.find_first_not_of(' '));
        depends.insert(item.substr(0, item.find(' ')));
    }
    // Linked (found by dpkg-shlibdeps), then loaded by name: the layouts' font and the
    // graphics runtime the start-up probes for.
    for (const char* package :
         {"libc6", "libstdc++6", "libsdl2-2.0-0", "libcairo2", "libpango-1.0-0", "libpangocairo-1.0-0",
          "libfontconfig1", "libpugixml1v5", "libminizip1", "fonts-wqy-microhei", "libgl1"}) {
        EXPECT_TRUE(depends.count(package)) << package << " missing from " << Field("Depends");
    }
}

TEST_F(DebianPackageTest, HoldsTheInstalledTreeUnderUsrAndItsFilesRun) {
    const std::string root = m_work + "/root";
    ChildResult unpacked = test_support::RunTool({"dpkg-deb", "--extract", m_package, root});
    ASSERT_TRUE(unpacked.exited && unpacked.exitCode == 0) << unpacked.err;
    // Sets compare both ways, so a file missing from the package fails as much as an extra one.
    EXPECT_EQ(test_support::TreeEntries(root + "/usr"), test_support::TreeEntries(TESSALY_INSTALL_PREFIX));
    std::set<std::string> outside;
    for (const fs::directory_entry& entry : fs::directory_iterator(root)) outside.insert(entry.path().filename());
    EXPECT_EQ(outside, std::set<std::string>{"usr"});
    EXPECT_TRUE(test_support::StartsOnANewDrive(root + "/usr/bin"));
}

}  // namespace
