// Turns of the event loop on a time budget, for the results commands' loops
// over rows and cells.
//
// Thread rules: one thread, the window's.
#pragma once

#include <chrono>
#include <cstdint>

#include "engine/run_host.h"

namespace vlmk {

// The budget the commands work between two turns of the event loop.
inline constexpr std::chrono::microseconds kCommandYieldBudget{5000};

// Unlike the run's pacer (engine/pacer.h), it reads the clock only every
// sixteenth call: the commands tick once per row or cell, and a million rows
// would otherwise spend a good part of a save reading the clock.
class CommandPacer {
public:
    explicit CommandPacer(EventLoop& events, std::chrono::microseconds budget = kCommandYieldBudget)
        : events_(events), budget_(budget), last_(Clock::now()) {}

    // Called at each place where the work may give the event loop a turn:
    // yields once the budget is used up. The clock is read every few calls,
    // so a call costs next to nothing.
    void tick() {
        if ((++calls_ & 15u) != 0 && budget_.count() > 0) return;
        Clock::time_point now = Clock::now();
        if (now - last_ < budget_) return;
        events_.yield();
        last_ = Clock::now();
    }

private:
    using Clock = std::chrono::steady_clock;
    EventLoop& events_;
    std::chrono::microseconds budget_;
    Clock::time_point last_;
    std::uint32_t calls_ = 0;
};

}  // namespace vlmk
