#pragma once
// Each test gets a simulated machine of its own in a fresh host folder.

#include <gtest/gtest.h>

#include <string>

#include "sim/Machine.h"
#include "sim/MachineStore.h"
#include "support/scoped_host.h"

class TempHost : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(m_host.Dir().empty()); }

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

    test_support::ScopedHost m_host;
};
