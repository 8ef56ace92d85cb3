/*
 * Checks how a simulated machine's disks appear through the Windows-style volume calls: drive
 * letters and types, disk numbers, open errors, free space and the mapping of paths to host
 * folders. Tests first change the machine through the sim functions, then query it through plat,
 * and read the machine back where they need the letters or paths it handed out. Letters depend on
 * the order of those changes, so the literal D: and E: paths hold only for the drives and sticks
 * added before them. DiskNumberOf and LettersOfMask turn raw results into values that are easy to
 * compare.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "platform/storage.h"
#include "support/case_name.h"
#include "temporary_host.h"

namespace {

using VolumesTest = TemporaryHost;

// Bit 0 stands for A, so a mask of 12 (bits 2 and 3) gives "CD". The result is always in
// alphabetical order, and expected strings must be too.
std::string LettersOfMask(plat::DWORD mask) {
    std::string letters;
    for (int i = 0; i < 26; ++i)
        if (mask & (plat::DWORD{1} << i)) letters += static_cast<char>('A' + i);
    return letters;
}

std::string Root(char letter) { return std::string(1, letter) + ":\\"; }

// -1 when the open or the query fails.
long DiskNumberOf(const std::string& path) {
    plat::HANDLE h =
        plat::CreateFileA(path.c_str(), plat::GENERIC_READ | plat::GENERIC_WRITE,
                          plat::FILE_SHARE_READ | plat::FILE_SHARE_WRITE, nullptr, plat::OPEN_EXISTING, 0, nullptr);
    if (h == plat::INVALID_HANDLE_VALUE) return -1;
    plat::STORAGE_DEVICE_NUMBER number{};
    plat::DWORD returned = 0;
    // Success alone is not enough: the call must also report a whole STORAGE_DEVICE_NUMBER, or the
    // number is not used and -1 is returned.
    bool ok = plat::DeviceIoControl(h, plat::IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number,
                                    &returned, nullptr);
    plat::CloseHandle(h);
    return ok && returned == sizeof number ? static_cast<long>(number.DeviceNumber) : -1;
}

// The build step is stored as a function because the table is made before a test's fixture is set
// up; it runs inside the test body, against that test's own machine.
struct DrivesCase {
    const char* name;
    std::function<void()> build;
    const char* letters;  // C: fixed, the others removable
    friend void PrintTo(const DrivesCase& c, std::ostream* os) { *os << c.name; }
};

class LogicalDrives : public VolumesTest, public ::testing::WithParamInterface<DrivesCase> {
public:
    // Here, where the fixture's helpers are in reach of the steps.
    static std::vector<DrivesCase> Cases() {
        // Letters go out in the order in which volumes appear. With a drive and a stick the public
        // volume has D and the stick E, so a private volume unlocked afterwards gets F rather than
        // a place next to its public one.
        return {
            {"system disk only", [] {}, "C"},
            {"locked drive shows its public volume", [] { ASSERT_TRUE(sim::AddDrive({}).ok()); }, "CD"},
            {"drive and stick",
             [] {
                 ASSERT_TRUE(sim::AddDrive({}).ok());
                 ASSERT_TRUE(sim::AddStick(8LL << 30).ok());
             },
             "CDE"},
            {"unlocked private volume takes the next letter",
             [] {
                 ASSERT_TRUE(sim::AddDrive({}).ok());
                 ASSERT_TRUE(sim::AddStick(8LL << 30).ok());
                 Unlock();
             },
             "CDEF"},
            {"pulled-out stick leaves no letter",
             [] {
                 ASSERT_TRUE(sim::AddDrive({}).ok());
                 ASSERT_TRUE(sim::AddStick(8LL << 30).ok());
                 ASSERT_TRUE(sim::UnplugStick().ok());
             },
             "CD"},
        };
    }
};

TEST_P(LogicalDrives, LogicalDrivesAndTheirTypes) {
    const DrivesCase& c = GetParam();
    c.build();
    std::string expected = c.letters;
    EXPECT_EQ(LettersOfMask(plat::GetLogicalDrives()), expected);
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        // Absence is tested first, so C counts as fixed only when the case expects it. Letters
        // outside the expected string must report no root at all.
        plat::UINT want = expected.find(letter) == std::string::npos ? plat::DRIVE_NO_ROOT_DIR
                          : letter == 'C'                            ? plat::DRIVE_FIXED
                                                                     : plat::DRIVE_REMOVABLE;
        EXPECT_EQ(plat::GetDriveTypeA(Root(letter).c_str()), want) << letter;
        // The same root without its backslash, "D:" instead of "D:\", must give the same type.
        EXPECT_EQ(plat::GetDriveTypeA(Root(letter).substr(0, 2).c_str()), want) << letter;
    }
}

INSTANTIATE_TEST_SUITE_P(Volumes, LogicalDrives, ::testing::ValuesIn(LogicalDrives::Cases()), test_support::CaseName());

TEST_F(VolumesTest, MalformedRootsAreNoRoots) {
    ASSERT_TRUE(sim::AddDrive({}).ok());
    // With the drive added, D: is a real root, so the rows that name it fail because of their form
    // and not because the letter is missing.
    for (const char* root : {"D:\\folder", "D", "", "\\\\.\\D:", "DD:\\"})
        EXPECT_EQ(plat::GetDriveTypeA(root), plat::DRIVE_NO_ROOT_DIR) << root;
}

TEST_F(VolumesTest, DiskNumbersGroupTheVolumesOfEachDisk) {
    std::string identity;
    ASSERT_TRUE(sim::AddDrive({}, &identity).ok());
    ASSERT_TRUE(sim::AddStick(8LL << 30).ok());
    Unlock();
    sim::Machine m;
    ASSERT_TRUE(sim::ReadMachine(m).ok());
    const sim::Drive& drive = m.drives.at(0);
    // Letters are read from the machine after Unlock, since the private volume has none before
    // that.
    char publicLetter = drive.publicVolume.letter, privateLetter = drive.privateVolume.letter;
    char stickLetter = m.sticks.at(0).volume.letter;
    auto letterPath = [](char letter) { return std::string("\\\\.\\") + letter + ":"; };

    long system = DiskNumberOf(letterPath('C'));
    long publicDisk = DiskNumberOf(letterPath(publicLetter));
    long privateDisk = DiskNumberOf(letterPath(privateLetter));
    long stickDisk = DiskNumberOf(letterPath(stickLetter));
    EXPECT_EQ(system, 0);
    // Besides keeping these disks apart from the system disk 0, this rules out the -1 that
    // DiskNumberOf returns on failure; otherwise a failed query could pass the inequality checks
    // below.
    for (long disk : {publicDisk, privateDisk, stickDisk}) EXPECT_GT(disk, 0);
    // The two volumes of one drive count as separate disks, so a shared disk number can't be used
    // to pair them.
    EXPECT_NE(publicDisk, privateDisk);
    EXPECT_NE(publicDisk, stickDisk);
    EXPECT_NE(privateDisk, stickDisk);

    // The SDK's names for the drive and its volumes, in the forms it hands out.
    struct Case {
        std::string path;
        long disk;
    };
    std::string lowerDevicePath = sim::DevicePath(drive);
    // The cast matters because std::tolower is undefined for negative values other than EOF, which
    // a plain char may hold. The lowered path then shows that device paths are matched without
    // regard to case.
    for (char& ch : lowerDevicePath) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // The drive's device path leads to the disk of its public volume, even while the private one
    // is unlocked.
    const Case cases[] = {
        {sim::DevicePath(drive), publicDisk},
        {lowerDevicePath, publicDisk},
        {sim::VolumePath(drive.publicVolume), publicDisk},
        {sim::VolumePath(drive.privateVolume), privateDisk},
        {sim::VolumePath(m.sticks.at(0).volume), stickDisk},
    };
    for (const Case& c : cases) EXPECT_EQ(DiskNumberOf(c.path), c.disk) << c.path;
}

TEST_F(VolumesTest, OpeningWhatDoesNotExistFailsWithTheReason) {
    ASSERT_TRUE(sim::AddDrive({}).ok());
    sim::Machine m;
    ASSERT_TRUE(sim::ReadMachine(m).ok());
    // The machine knows this volume's path even while the drive is locked, yet opening it must
    // fail as if it did not exist.
    std::string lockedPrivate = sim::VolumePath(m.drives.at(0).privateVolume);
    struct Case {
        std::string path;
        plat::DWORD error;
    };
    // ERROR_PATH_NOT_FOUND is for an empty path, a missing folder or an unknown drive in front of
    // a file name. ERROR_FILE_NOT_FOUND is for a missing last part, which includes device and
    // volume names: "\\.\Q:" gives it, while "Q:\missing.txt" does not.
    const Case cases[] = {
        {"", plat::ERROR_PATH_NOT_FOUND},
        {"\\\\.\\Q:", plat::ERROR_FILE_NOT_FOUND},
        {lockedPrivate, plat::ERROR_FILE_NOT_FOUND},
        {"\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\", plat::ERROR_FILE_NOT_FOUND},
        {"C:\\missing.txt", plat::ERROR_FILE_NOT_FOUND},
        {"C:\\no folder\\missing.txt", plat::ERROR_PATH_NOT_FOUND},
        {"Q:\\missing.txt", plat::ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        // Clears the code left by the previous row, so that an open which fails without setting
        // one can't pass on an old value.
        plat::SetLastError(0);
        plat::HANDLE h = plat::CreateFileA(c.path.c_str(), plat::GENERIC_READ, plat::FILE_SHARE_READ, nullptr,
                                           plat::OPEN_EXISTING, 0, nullptr);
        EXPECT_EQ(h, plat::INVALID_HANDLE_VALUE) << c.path;
        EXPECT_EQ(plat::GetLastError(), c.error) << c.path;
    }
}

TEST_F(VolumesTest, DeviceNumberQueryFailures) {
    ASSERT_TRUE(sim::AddStick(8LL << 30).ok());
    auto open = [](const char* path, plat::DWORD disposition) {
        return plat::CreateFileA(path, plat::GENERIC_READ | plat::GENERIC_WRITE, 0, nullptr, disposition, 0, nullptr);
    };
    plat::STORAGE_DEVICE_NUMBER number{};
    plat::DWORD returned = 0;

    // An ordinary file opens normally but has no device number, so the query fails with
    // ERROR_INVALID_FUNCTION.
    plat::HANDLE file = open("C:\\plain.txt", plat::CREATE_ALWAYS);
    ASSERT_NE(file, plat::INVALID_HANDLE_VALUE);
    EXPECT_FALSE(plat::DeviceIoControl(file, plat::IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number,
                                       &returned, nullptr));
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_INVALID_FUNCTION);
    plat::CloseHandle(file);

    // D: is the stick, the first letter after the system disk. This one handle serves the
    // remaining queries and has to stay open until after the stick is unplugged.
    plat::HANDLE volume = open("\\\\.\\D:", plat::OPEN_EXISTING);
    ASSERT_NE(volume, plat::INVALID_HANDLE_VALUE);
    // One byte short of the structure is already too small; the call must refuse instead of
    // filling in part of it.
    EXPECT_FALSE(plat::DeviceIoControl(volume, plat::IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number,
                                       sizeof number - 1, &returned, nullptr));
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_INSUFFICIENT_BUFFER);
    // Handle and buffer are both good here, so only the control code can be the cause of the
    // refusal.
    EXPECT_FALSE(plat::DeviceIoControl(volume, 0x00070000, nullptr, 0, &number, sizeof number, &returned, nullptr));
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_INVALID_FUNCTION);

    // A handle held across a pull-out names a disk that is no longer there.
    ASSERT_TRUE(sim::UnplugStick().ok());
    EXPECT_FALSE(plat::DeviceIoControl(volume, plat::IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number,
                                       sizeof number, &returned, nullptr));
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_NOT_READY);
    plat::CloseHandle(volume);
}

TEST_F(VolumesTest, FreeSpaceFollowsTheFilesOnTheVolume) {
    constexpr uint64_t kCapacity = 8ULL << 30;
    ASSERT_TRUE(sim::AddStick(kCapacity).ok());
    uint64_t freeToCaller = 0, total = 0, totalFree = 0;
    ASSERT_TRUE(plat::GetDiskFreeSpaceExA("D:", &freeToCaller, &total, &totalFree));
    EXPECT_EQ(total, kCapacity);
    EXPECT_EQ(freeToCaller, totalFree);
    // The baseline is measured, not assumed to equal the capacity, so the test holds even if an
    // empty volume already uses some space.
    uint64_t before = totalFree;

    plat::HANDLE h = plat::CreateFileA("D:\\data.bin", plat::GENERIC_WRITE, 0, nullptr, plat::CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, plat::INVALID_HANDLE_VALUE);
    // 1 << 20 is 1048576 bytes, and the free space must fall by exactly that much, with no
    // rounding up to clusters.
    std::string block(1 << 20, 'x');
    plat::DWORD written = 0;
    ASSERT_TRUE(plat::WriteFile(h, block.data(), static_cast<plat::DWORD>(block.size()), &written, nullptr));
    plat::CloseHandle(h);

    // The backslash and the case of the letter make no difference to which volume is measured.
    for (const char* root : {"D:", "D:\\", "d:\\"}) {
        ASSERT_TRUE(plat::GetDiskFreeSpaceExA(root, &freeToCaller, &total, &totalFree)) << root;
        EXPECT_EQ(total, kCapacity) << root;
        EXPECT_EQ(totalFree, before - block.size()) << root;
    }
}

TEST_F(VolumesTest, FreeSpaceFailures) {
    ASSERT_TRUE(sim::AddDrive({}).ok());
    // Repartitioning a type-4 drive leaves its volumes unformatted; a rescan letters them.
    ASSERT_TRUE(sim::UpdateMachine([](sim::Machine& m) {
                    return sim::Repartition(m.drives.at(0), 8LL << 30, "Public", 3, "Secret", 3);
                }).ok());
    // Letters have to be assigned before the query; without one, the raw volume could not be named
    // by a root path.
    ASSERT_TRUE(sim::Rescan());
    char raw = LetterOf(false);
    ASSERT_NE(raw, 0);
    struct Case {
        std::string root;
        plat::DWORD error;
    };
    // A letter that leads nowhere and a missing folder on C: both give ERROR_PATH_NOT_FOUND. The
    // lettered but unformatted volume has its own code, which lets callers tell "not there" from
    // "not formatted".
    const Case cases[] = {
        {"Q:", plat::ERROR_PATH_NOT_FOUND},
        {"Z:\\", plat::ERROR_PATH_NOT_FOUND},
        {"C:\\no such folder", plat::ERROR_PATH_NOT_FOUND},
        {std::string(1, raw) + ":", plat::ERROR_UNRECOGNIZED_VOLUME},
    };
    uint64_t total = 0;
    for (const Case& c : cases) {
        EXPECT_FALSE(plat::GetDiskFreeSpaceExA(c.root.c_str(), nullptr, &total, nullptr)) << c.root;
        EXPECT_EQ(plat::GetLastError(), c.error) << c.root;
    }
}

TEST_F(VolumesTest, RemovableLettersMapOntoTheirVolumesFolders) {
    ASSERT_TRUE(sim::AddDrive({}).ok());
    ASSERT_TRUE(sim::AddStick(8LL << 30).ok());
    // Must come before the MapPath calls, which rely on it to find the folder behind a removable
    // letter.
    plat::InstallStorageDriveResolver();
    sim::Machine m;
    ASSERT_TRUE(sim::ReadMachine(m).ok());
    std::string publicFolder = sim::VolumeFolder(m.drives.at(0).publicVolume);
    std::string stickFolder = sim::VolumeFolder(m.sticks.at(0).volume);
    // If both volumes shared a folder, a path sent to the wrong volume would go unnoticed below.
    ASSERT_NE(publicFolder, stickFolder);
    struct Case {
        const char* path;
        std::string host;
    };
    // None of these files or folders is created first: the mapping works on the text of the path.
    // In "E:\x\..\y.txt" the ".." cancels x, which leaves y.txt at the top of the stick's folder.
    const Case cases[] = {
        {"D:\\", publicFolder},
        {"d:\\notes\\a.txt", publicFolder + "/notes/a.txt"},
        {"E:\\x\\..\\y.txt", stickFolder + "/y.txt"},
        {"F:\\a.txt", ""},  // the locked private volume has no letter
    };
    for (const Case& c : cases) EXPECT_EQ(plat::MapPath(c.path), c.host) << c.path;

    ASSERT_TRUE(sim::UnplugStick().ok());
    // The same letter mapped to the stick's folder a moment ago, so the lookup follows the
    // machine's present state and not the state at installation.
    EXPECT_EQ(plat::MapPath("E:\\y.txt"), "");
}

}  // namespace
