// A clock the test moves by hand and one-shot timers that fire on it, in the
// order they are due.
#pragma once

#include "clip/clipboard.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace morunata::test {

class FakeClock {
public:
    class Timer : public TTimer {
    public:
        Timer(FakeClock& clock, TNotifyProc fire)
            : FClock(clock)
            , FFire(std::move(fire))
        {
            FClock.FTimers.push_back(this);
        }
        ~Timer() override { FClock.FTimers.erase(std::find(FClock.FTimers.begin(), FClock.FTimers.end(), this)); }
        void Start(int delayMs) override { due = FClock.now + delayMs; }
        void Stop() override { due.reset(); }
        std::int64_t NowMs() const override { return FClock.now; }

        std::optional<std::int64_t> due;

    private:
        friend class FakeClock;
        FakeClock& FClock;
        TNotifyProc FFire;
    };

    std::unique_ptr<TTimer> MakeTimer(TNotifyProc fire) { return std::make_unique<Timer>(*this, std::move(fire)); }

    // Moves the clock on by ms, firing every timer that falls due meanwhile.
    void Advance(std::int64_t ms)
    {
        const std::int64_t until = now + ms;
        for (;;) {
            Timer* next = nullptr;
            for (Timer* t : FTimers)
                if (t->due && *t->due <= until && (!next || *t->due < *next->due))
                    next = t;
            if (!next)
                break;
            now = *next->due;
            next->due.reset();
            next->FFire();
        }
        now = until;
    }
    // Moves the clock to the time t.
    void AdvanceTo(std::int64_t t) { Advance(t - now); }

    std::int64_t now = 0;

private:
    std::vector<Timer*> FTimers;
};

} // namespace morunata::test
