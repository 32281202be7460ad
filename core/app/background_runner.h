// Work that must not hold up the window thread (a write of the history, a
// flush to the disk) is handed to a runner, which the window thread can ask
// whether the work has ended and wait for.
#pragma once

#include <functional>
#include <future>

namespace morunata {

class TBackgroundRunner {
public:
    virtual ~TBackgroundRunner() = default;
    // Starts work; the future ends with it and carries what it threw.
    virtual std::future<void> Run(std::function<void()> work) = 0;
};

// Each work on a thread of its own.
class ThreadRunner : public TBackgroundRunner {
public:
    std::future<void> Run(std::function<void()> work) override;
};

// The work runs at once, in the caller's thread: for a caller that wants
// every write done when its call returns.
class InPlaceRunner : public TBackgroundRunner {
public:
    std::future<void> Run(std::function<void()> work) override;
};

} // namespace morunata
