#include "setup/setup_layout.h"

#include <gtest/gtest.h>

namespace {

TEST(HeadingFontHeight, ThreeHalvesTruncatedTowardZero)
{
    const struct {
        int body, heading;
    } cases[] = {{-12, -18}, {-13, -19}, {-11, -16}, {-1, -1}, {0, 0}, {12, 18}, {13, 19}};
    for (auto c : cases) {
        EXPECT_EQ(HeadingFontHeight(c.body), c.heading) << c.body;
    }
}

}  // namespace
