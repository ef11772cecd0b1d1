// Lets the event loop turn once a time budget of work is used up, so a long
// run stays responsive without paying for a turn after every small piece.
#pragma once

#include <chrono>

#include "engine/run_host.h"

namespace vlmk {

class Pacer {
public:
    Pacer(EventLoop& events, std::chrono::microseconds budget) : events_(events), budget_(budget) {}

    // Yields when the budget since the last turn is used up. Whatever the
    // event loop throws passes through.
    void tick() {
        if (Clock::now() - last_ < budget_) return;
        events_.yield();
        last_ = Clock::now();
    }
    std::chrono::microseconds budget() const { return budget_; }

private:
    using Clock = std::chrono::steady_clock;
    EventLoop& events_;
    std::chrono::microseconds budget_;
    Clock::time_point last_ = Clock::now();
};

}  // namespace vlmk
