#pragma once
// A fresh, empty simulated machine in a folder of its own for each test.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/host.h"
#include "sim/Devices.h"
#include "sim/MachineRules.h"
#include "sim/Storage.h"

class TemporaryHost : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tessaly-storage-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        setenv("TESSALY_HOST", m_dir.c_str(), 1);
        plat::ReloadHostSettings();
    }

    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    // The secure drive's private volume gets its letter, as a verified password does.
    static void Unlock() {
        ASSERT_TRUE(sim::UpdateMachine([](sim::Machine& m) {
                        sim::UnlockDrive(m, m.drives.at(0));
                        return true;
                    }).ok());
    }

    static char LetterOf(bool privateVolume) {
        sim::Machine m;
        EXPECT_TRUE(sim::ReadMachine(m).ok());
        const sim::Drive& d = m.drives.at(0);
        return privateVolume ? d.privateVolume.letter : d.publicVolume.letter;
    }

    std::string m_dir;
};
