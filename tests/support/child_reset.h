#pragma once
// A USB reset asked for by a process that ends as soon as the drive has taken it, as a
// client that dies in the middle of a repartition.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sim/Devices.h"

namespace test_support {

inline ::testing::AssertionResult ResetFromAProcessThatEnds() {
    pid_t child = fork();
    if (child < 0) return ::testing::AssertionFailure() << "no child process";
    if (child == 0) _exit(sim::ResetDrive().ok() ? 0 : 1);
    int status = 0;
    if (waitpid(child, &status, 0) != child) return ::testing::AssertionFailure() << "the child was lost";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return ::testing::AssertionFailure() << "the drive refused the reset";
    return ::testing::AssertionSuccess();
}

}  // namespace test_support
