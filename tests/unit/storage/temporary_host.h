#pragma once
// A fresh, empty simulated machine in a folder of its own for each test.

#include <gtest/gtest.h>

#include "sim/Devices.h"
#include "sim/MachineRules.h"
#include "sim/Storage.h"
#include "support/scoped_host.h"

class TemporaryHost : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(m_host.Dir().empty()); }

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

    test_support::ScopedHost m_host;
};
