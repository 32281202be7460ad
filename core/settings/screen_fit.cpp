#include "settings/screen_fit.h"

#include <algorithm>
#include <cstdint>

namespace morunata {

namespace {

using Wide = std::int64_t; // left + width of stored numbers may pass INT_MAX

Wide Overlap(Wide a0, Wide a1, Wide b0, Wide b1)
{
    return std::max<Wide>(0, std::min(a1, b1) - std::max(a0, b0));
}

Wide Gap(Wide a0, Wide a1, Wide b0, Wide b1)
{
    return std::max<Wide>({ 0, b0 - a1, a0 - b1 });
}

// One side: within the limits, at most the screen's, never below the
// usable minimum or 1.
int Fit(int wanted, int screen, int least, int most)
{
    least = std::max(least, 1);
    most = std::max(most, least);
    return std::clamp(std::min(std::clamp(wanted, least, most), std::max(screen, 1)), least, most);
}

} // namespace

Bounds FitToScreens(const Bounds& wanted, const std::vector<Bounds>& screens, const SizeLimits& limits)
{
    if (screens.empty())
        return wanted;
    const Wide left = wanted.left, top = wanted.top;
    const Wide right = left + std::max(wanted.width, 1), bottom = top + std::max(wanted.height, 1);

    // The screen it overlaps most, else the nearest; the first of equals.
    const Bounds* best = &screens.front();
    Wide bestArea = -1, bestGap = 0;
    for (const Bounds& s : screens) {
        const Wide sr = Wide(s.left) + s.width, sb = Wide(s.top) + s.height;
        const Wide area = Overlap(left, right, s.left, sr) * Overlap(top, bottom, s.top, sb);
        const Wide gap = Gap(left, right, s.left, sr) + Gap(top, bottom, s.top, sb);
        if (area > bestArea || (area == 0 && bestArea == 0 && gap < bestGap)) {
            best = &s;
            bestArea = area;
            bestGap = gap;
        }
    }
    const Bounds& s = *best;

    Bounds fit;
    fit.width = Fit(wanted.width, s.width, limits.minWidth, limits.maxWidth);
    fit.height = Fit(wanted.height, s.height, limits.minHeight, limits.maxHeight);
    // A window on no screen at all comes back whole; one partly seen stays
    // where the user put it, as long as enough of it is seen to take hold of.
    const Wide sr = Wide(s.left) + s.width, sb = Wide(s.top) + s.height;
    const bool seen = Overlap(left, left + fit.width, s.left, sr) > 0 && Overlap(top, top + fit.height, s.top, sb) > 0;
    const Wide seenX = seen ? std::min(fit.width, kMinVisible) : fit.width;
    const Wide seenY = seen ? std::min(fit.height, kMinVisible) : fit.height;
    fit.left
        = static_cast<int>(std::clamp<Wide>(left, Wide(s.left) + seenX - fit.width, Wide(s.left) + s.width - seenX));
    fit.top = static_cast<int>(std::clamp<Wide>(top, s.top, Wide(s.top) + s.height - seenY));
    return fit;
}

} // namespace morunata
