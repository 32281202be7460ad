#include "app/play_order.h"

#include <utility>

namespace morunata {

namespace {

int Valid(int count, int selected, PlayOptions options)
{
    return selected >= 0 && selected < count ? selected : PlayStart(count, options);
}

} // namespace

int PlayStart(int count, PlayOptions options)
{
    if (count <= 0)
        return -1;
    return options.reverse ? count - 1 : 0;
}

PlayStep NextPlay(int count, int selected, PlayOptions options)
{
    PlayStep step;
    if (count <= 0) {
        // Nothing to hand out: a play that ends has reached its end already.
        step.ends = options.take || options.once;
        return step;
    }
    const int i = Valid(count, selected, options);
    step.served = i;
    step.taken = options.take;
    const int left = options.take ? count - 1 : count; // the rows after this paste
    const bool atEdge = options.reverse ? i == 0 : i == count - 1;
    if (left == 0) {
        step.ends = true;
        return step;
    }
    if (atEdge) {
        // The selection wraps; with ONCE play does not: it ends, and the
        // next PLAY starts from the beginning again.
        step.select = options.reverse ? left - 1 : 0;
        step.ends = options.once;
        return step;
    }
    // The entry that follows (precedes, with REVERSE); removing the served
    // one moves the followers up by one.
    if (options.reverse)
        step.select = i - 1;
    else
        step.select = options.take ? i : i + 1;
    return step;
}

std::optional<int> EntriesLeft(int count, int selected, PlayOptions options)
{
    if (count <= 0)
        return (options.take || options.once) ? std::optional<int>(0) : std::nullopt;
    if (options.once) {
        const int i = Valid(count, selected, options);
        return options.reverse ? i + 1 : count - i;
    }
    if (options.take)
        return count;
    return std::nullopt;
}

std::string PlayStatusText(int count, int selected, PlayOptions options)
{
    if (!options.Any())
        return {};
    std::string text;
    if (const std::optional<int> left = EntriesLeft(count, selected, options))
        text += " " + std::to_string(*left) + " LEFT";
    std::string names;
    for (const auto& [on, name] : { std::pair { options.reverse, "REVERSE" }, std::pair { options.take, "TAKE" },
             std::pair { options.once, "ONCE" } }) {
        if (on)
            names += std::string(names.empty() ? "" : " ") + name;
    }
    return text + " [" + names + "]";
}

} // namespace morunata
