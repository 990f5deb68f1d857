// The share of an install shown after the working text.
#include "setup/progress_status.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ShareCase {
    unsigned long long done;
    unsigned long long total;
    unsigned percent;
};

TEST(ProgressPercentTest, RoundsDownAndStaysWithinTheWhole)
{
    const unsigned long long gib = 1ull << 30;
    const ShareCase cases[] = {
        {0, 0, 0},                          // nothing to write
        {5, 0, 0},
        {0, 1000, 0},
        {9, 1000, 0},
        {10, 1000, 1},
        {999, 1000, 99},                    // one byte short is not yet all
        {1000, 1000, 100},
        {1500, 1000, 100},                  // more than counted: the whole
        {gib, 2 * gib + 70000, 49},         // an installer near the 1 GiB bound and its copy
        {2 * gib + 69999, 2 * gib + 70000, 99},
        {2 * gib + 70000, 2 * gib + 70000, 100},
        {37 * (5ull << 32) / 100 + 1, 5ull << 32, 37},   // past 32 bits
    };
    for (const ShareCase& c : cases) {
        EXPECT_EQ(ProgressPercent(c.done, c.total), c.percent) << c.done << " of " << c.total;
    }
}

TEST(ProgressPercentTest, NeverFallsAsMoreIsWritten)
{
    const unsigned long long total = (3ull << 30) + 12345;
    unsigned last = 0;
    for (unsigned long long done = 0; done <= total; done += total / 997 + 1) {
        const unsigned percent = ProgressPercent(done, total);
        EXPECT_GE(percent, last) << done;
        last = percent;
    }
    EXPECT_EQ(ProgressPercent(total, total), 100u);
}

TEST(ComposeProgressStatusTest, FollowsTheWorkingText)
{
    const struct {
        unsigned percent;
        std::wstring text;
    } cases[] = {
        {0, L"正在安装… 0%"},
        {7, L"正在安装… 7%"},
        {37, L"正在安装… 37%"},
        {100, L"正在安装… 100%"},
        {250, L"正在安装… 100%"},
    };
    static ProgressStatus status;
    for (const auto& c : cases) {
        ComposeProgressStatus(status, L"正在安装…", c.percent);
        EXPECT_EQ(std::wstring(status.text), c.text) << c.percent;
    }
}

}  // namespace
