/*
 * Checks that a file's identity changes with its content, and that IsSettled tells when the last
 * change is long enough ago. Real files in a temporary folder are identified before and after each
 * change, while the settling test builds identities by hand from a time of last change.
 */
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/file_identity.h"
#include "support/scoped_host.h"

namespace {

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

}  // namespace

// Every way a file's content is changed shows in its identity; nothing but a regular
// file has one.
TEST(FileIdentity, ChangesWithEveryWrite) {
    const std::string dir = test_support::MakeTempDir();
    const std::string file = dir + "/state";
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // The rename puts the same four bytes in place, so neither size nor content can give that
    // change away.
    const Case cases[] = {
        {"rewritten, same size", [&] { WriteFile(file, "bbbb"); }},
        {"replaced by rename",
         [&] {
             WriteFile(file + ".new", "aaaa");
             std::filesystem::rename(file + ".new", file);
         }},
        {"appended to", [&] { std::ofstream(file, std::ios::app) << "c"; }},
        {"truncated", [&] { std::filesystem::resize_file(file, 1); }},
    };
    for (const Case& c : cases) {
        // Starts each round from the same four bytes, whatever the round before has left.
        WriteFile(file, "aaaa");
        plat::FileIdentity before, after;
        ASSERT_TRUE(plat::IdentifyFile(file, &before)) << c.what;
        c.change();
        ASSERT_TRUE(plat::IdentifyFile(file, &after)) << c.what;
        EXPECT_FALSE(after == before) << c.what;
    }
    plat::FileIdentity same;
    ASSERT_TRUE(plat::IdentifyFile(file, &same));
    plat::FileIdentity again;
    ASSERT_TRUE(plat::IdentifyFile(file, &again));
    EXPECT_TRUE(again == same);

    plat::FileIdentity none;
    EXPECT_FALSE(plat::IdentifyFile(dir + "/missing", &none));
    EXPECT_FALSE(plat::IdentifyFile(dir, &none));
    // Opening a fifo for reading waits for a writer, and there is none, so an identification that
    // did so would hang here.
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    EXPECT_FALSE(plat::IdentifyFile(dir + "/fifo", &none));
    std::filesystem::remove_all(dir);
}

// A change moments ago may be followed by one its identity would not show; a finer
// clock may even stamp it later than the coarse time now.
TEST(FileIdentity, SettlesOnceItsLastChangeIsPast) {
    auto changedAgo = [](std::chrono::milliseconds ago) {
        plat::FileIdentity identity;
        identity.changedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 (std::chrono::system_clock::now() - ago).time_since_epoch())
                                 .count();
        return identity;
    };
    // An age of -50 ms is a change stamped 50 ms ahead of now. The two checks leave open where
    // between now and 1000 ms the limit lies.
    EXPECT_FALSE(plat::IsSettled(changedAgo(std::chrono::milliseconds(-50))));
    EXPECT_TRUE(plat::IsSettled(changedAgo(std::chrono::milliseconds(1000))));
}
