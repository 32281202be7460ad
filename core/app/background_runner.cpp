/*
 * Two ways to run work behind one future: on a new thread, or before Run returns.
 */
#include "app/background_runner.h"

#include <exception>
#include <utility>

namespace morunata {

std::future<void> ThreadRunner::Run(std::function<void()> work)
{
    return std::async(std::launch::async, std::move(work));
}

std::future<void> InPlaceRunner::Run(std::function<void()> work)
{
    std::promise<void> done;
    try {
        work();
        done.set_value();
    } catch (...) {
        // Stored, not thrown from Run, so it surfaces at get().
        done.set_exception(std::current_exception());
    }
    return done.get_future();
}

} // namespace morunata
