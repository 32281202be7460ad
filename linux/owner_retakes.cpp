#include "owner_retakes.h"

namespace morunata {

bool OwnerRetakes::Hide(std::uint32_t owner, std::uint32_t time, bool relayOwned)
{
    if (owner == 0) {
        const bool hide = FOwner != 0 && relayOwned;
        FCleared = hide;
        FClearTime = time;
        FClearedOwner = FOwner;
        FOwner = 0;
        return hide;
    }
    // Times are server milliseconds that wrap; compare them by difference.
    const bool retake = FCleared && owner == FClearedOwner && time - FClearTime <= kRetakeMs;
    FCleared = false;
    FOwner = owner;
    return retake;
}

} // namespace morunata
