#pragma once
// Each test gets a simulated machine of its own in a fresh host folder.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/host.h"
#include "sim/Machine.h"
#include "sim/MachineStore.h"

class TempHost : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tessaly-sim-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_host = pattern;
        setenv("TESSALY_HOST", m_host.c_str(), 1);
        plat::ReloadHostSettings();
    }

    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_host, ignored);
    }

    static sim::Machine State() {
        sim::Machine m;
        sim::StoreResult r = sim::ReadMachine(m);
        EXPECT_TRUE(r.ok()) << r.error;
        return m;
    }

    static sim::Drive DriveState(const std::string& identity = {}) {
        sim::Machine m = State();
        const sim::Drive* d = m.FindDrive(identity);
        EXPECT_NE(d, nullptr);
        return d ? *d : sim::Drive{};
    }

    // Changes the machine directly, as the drive itself would.
    template <typename F>
    static void Change(F change) {
        sim::StoreResult r = sim::UpdateMachine([&](sim::Machine& m) {
            change(m);
            return true;
        });
        ASSERT_TRUE(r.ok()) << r.error;
    }

    std::string m_host;
};
