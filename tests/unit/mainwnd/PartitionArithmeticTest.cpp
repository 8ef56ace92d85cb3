#include <gtest/gtest.h>

#include <cstdint>

#include "app/conversions.h"
#include "mainwnd/MainWnd.h"

namespace {

constexpr int64_t kMiB = int64_t{1} << 20;
constexpr int64_t kGiB = int64_t{1} << 30;

TEST(PartitionArithmeticTest, SliderSplitsKeepBothSharesInRange) {
    struct Case {
        int percent;
        int64_t total;
        int clamped;
        int64_t publicBytes, privateBytes;
    };
    const Case cases[] = {
        {50, 64 * kGiB, 50, 32 * kGiB, 32 * kGiB},
        {2, 64 * kGiB, 5, static_cast<int64_t>(0.05 * 64 * kGiB), 64 * kGiB - static_cast<int64_t>(0.05 * 64 * kGiB)},
        {97, 64 * kGiB, 95, static_cast<int64_t>(0.95 * 64 * kGiB), 64 * kGiB - static_cast<int64_t>(0.95 * 64 * kGiB)},
        // 5 % of 8 GiB is below the minimum: the public share is raised to it.
        {5, 8 * kGiB, 5, 512 * kMiB, 8 * kGiB - 512 * kMiB},
        // 95 % of 8 GiB leaves the private share below the minimum.
        {95, 8 * kGiB, 95, 8 * kGiB - 512 * kMiB, 512 * kMiB},
        // Both rules collide below 1 GiB: the private minimum wins.
        {50, 768 * kMiB, 50, 256 * kMiB, 512 * kMiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.percent << "% of " << c.total);
        CMainWnd::PartitionSplit split = CMainWnd::SplitByPercent(c.percent, c.total);
        EXPECT_EQ(split.percent, c.clamped);
        EXPECT_EQ(split.publicBytes, c.publicBytes);
        EXPECT_EQ(split.privateBytes, c.privateBytes);
    }
}

TEST(PartitionArithmeticTest, SplitsShowAsTheLabelsRead) {
    struct Case {
        int percent;
        int64_t total;
        const char16_t* publicLabel;
        const char16_t* privateLabel;
    };
    const Case cases[] = {
        {50, 64 * kGiB, u"32.00GB", u"32.00GB"},
        {5, 8 * kGiB, u"512.00MB", u"7.50GB"},
        {40, 768 * kMiB, u"256.00MB", u"512.00MB"},
    };
    for (const Case& c : cases) {
        CMainWnd::PartitionSplit split = CMainWnd::SplitByPercent(c.percent, c.total);
        EXPECT_EQ(FormatSize(split.publicBytes), c.publicLabel) << c.percent;
        EXPECT_EQ(FormatSize(split.privateBytes), c.privateLabel) << c.percent;
    }
}

TEST(PartitionArithmeticTest, InitialSliderPositionTruncatesTheShare) {
    struct Case {
        bool byVolumes;
        int64_t publicBytes, total;
        int position;
    };
    const Case cases[] = {
        {true, 0, 16 * kGiB, 1},           // no public volume found
        {true, 16 * kGiB, 16 * kGiB, 99},  // no private volume found
        {true, 0, 0, 1},                   // neither
        {true, 12 * kGiB, 16 * kGiB, 75},
        // 29/100 is a little below 0.29 in binary: times 100 it truncates to 28.
        {true, 29, 100, 28},
        {false, 29, 100, 28},
        {false, 16 * kGiB, 16 * kGiB, 100},
        {false, 1, 3, 33},
        // Nothing to divide: the slider's own minimum (3 here) instead of a division by 0.
        {false, 4 * kGiB, 0, 3},
        {false, 0, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.publicBytes << " of " << c.total << (c.byVolumes ? " by volumes" : ""));
        int position = c.byVolumes ? CMainWnd::SliderPositionByVolumes(c.publicBytes, c.total)
                                   : CMainWnd::SliderPositionByCapacity(c.publicBytes, c.total, 3);
        EXPECT_EQ(position, c.position);
    }
}

}  // namespace
