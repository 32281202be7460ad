// Where a window may go: stored bounds come back only where the user can see
// and reach the window, whatever the settings file says.
#pragma once

#include <climits>
#include <vector>

namespace morunata {

struct Bounds {
    int left, top, width, height;
    friend bool operator==(const Bounds& a, const Bounds& b)
    {
        return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
    }
};

// The outer sizes a window can take: the least at which its controls are
// usable, and the most it can use (a fixed dialog's are the same).
struct SizeLimits {
    int minWidth = 1, minHeight = 1;
    int maxWidth = INT_MAX, maxHeight = INT_MAX;
};

// How much of a window stays on its screen at the least, in each direction.
constexpr int kMinVisible = 48;

// The bounds on the screen the window overlaps most: within the limits and
// at most that screen's size (a screen smaller than the window's minimum
// still gets the minimum), at least 1 pixel, with its top edge on the screen
// and at least kMinVisible pixels of it (or all of a smaller window) inside
// the screen. A window that overlaps no screen comes back whole on the
// nearest one. Bounds already so are kept as they are; no screens, no change.
Bounds FitToScreens(const Bounds& wanted, const std::vector<Bounds>& screens, const SizeLimits& limits = {});

} // namespace morunata
