#include "settings/screen_fit.h"

#include <climits>
#include <gtest/gtest.h>

namespace morunata {
// Found by the test's messages next to the type.
void PrintTo(const Bounds& b, std::ostream* os)
{
    *os << "{" << b.left << ", " << b.top << ", " << b.width << ", " << b.height << "}";
}
} // namespace morunata

using namespace morunata;

namespace {

TEST(FitToScreens, KeepsWhatIsSeenAndBringsBackWhatIsNot)
{
    const std::vector<Bounds> one = { { 0, 0, 1024, 768 } };
    // Two screens side by side, the right one smaller and lower.
    const std::vector<Bounds> two = { { 0, 0, 1920, 1080 }, { 1920, 200, 1280, 720 } };
    const struct {
        Bounds stored;
        std::vector<Bounds> screens;
        Bounds fit;
    } cases[] = {
        { { 419, 225, 208, 200 }, one, { 419, 225, 208, 200 } }, // on screen: as it was
        { { 419, 225, 208, 200 }, {}, { 419, 225, 208, 200 } }, // no screens known
        { { 900, 700, 208, 200 }, one, { 900, 700, 208, 200 } }, // partly off, enough still seen
        { { -160, 10, 208, 200 }, one, { -160, 10, 208, 200 } },
        { { 0, 0, INT_MAX, INT_MAX }, one, { 0, 0, 1024, 768 } }, // at most the screen's size
        { { -5000, -5000, 208, 200 }, one, { 0, 0, 208, 200 } }, // off screen: back whole
        { { 5000, 5000, 208, 200 }, one, { 816, 568, 208, 200 } },
        { { 1000, 760, 208, 200 }, one, { 976, 720, 208, 200 } }, // barely seen: enough to take hold of
        { { 100, -20, 208, 200 }, one, { 100, 0, 208, 200 } }, // the title bar stays reachable
        { { INT_MAX, INT_MAX, INT_MAX, INT_MAX }, one, { 0, 0, 1024, 768 } },
        { { INT_MIN, INT_MIN, INT_MIN, INT_MIN }, one, { 0, 0, 1, 1 } }, { { 10, 10, 0, -5 }, one, { 10, 10, 1, 1 } },
        { { 2000, 300, 1500, 900 }, two, { 2000, 300, 1280, 720 } }, // the screen it is on
        { { 1700, 100, 300, 300 }, two, { 1700, 100, 300, 300 } }, // across both, mostly left
        { { 3500, 50, 200, 100 }, two, { 3000, 200, 200, 100 } }, // nearest: the right one
        { { -900, 500, 300, 300 }, two, { 0, 500, 300, 300 } }, // nearest: the left one
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitToScreens(c.stored, c.screens), c.fit) << ::testing::PrintToString(c.stored);
}

// A fixed dialog (its designed size the least and the most) and a window
// with a usable minimum: stored sizes that are too small or too big come
// back usable, and the place is fitted as before.
TEST(FitToScreens, KeepsEveryWindowWithinItsLimits)
{
    const std::vector<Bounds> one = { { 0, 0, 1024, 768 } };
    const SizeLimits dialog { 210, 339, 210, 339 };
    const SizeLimits usable { 216, 120, INT_MAX, INT_MAX };
    const struct {
        Bounds stored;
        SizeLimits limits;
        std::vector<Bounds> screens;
        Bounds fit;
    } cases[] = {
        { { 411, 198, 210, 339 }, dialog, one, { 411, 198, 210, 339 } }, // as designed: as it was
        { { 0, 0, -5, 0 }, dialog, one, { 0, 0, 210, 339 } }, // a sliver: the designed size
        { { 411, 198, INT_MAX, INT_MAX }, dialog, one, { 411, 198, 210, 339 } }, // never grown
        { { 1000, 750, 1, 1 }, dialog, one, { 976, 720, 210, 339 } }, // grown, then enough of it seen
        { { 100, 100, 7, 35 }, usable, one, { 100, 100, 216, 120 } },
        { { 100, 100, 500, 400 }, usable, one, { 100, 100, 500, 400 } },
        { { 0, 0, INT_MAX, INT_MAX }, usable, one, { 0, 0, 1024, 768 } }, // still at most the screen
        { { 0, 0, 50, 50 }, usable, { { 0, 0, 200, 100 } }, { 0, 0, 216, 120 } }, // a screen below the minimum
        { { 10, 10, 0, 0 }, { 0, -3, -9, -9 }, one, { 10, 10, 1, 1 } }, // nonsense limits: at least 1
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitToScreens(c.stored, c.screens, c.limits), c.fit) << ::testing::PrintToString(c.stored);
}

} // namespace
