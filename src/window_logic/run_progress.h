// The run's progress in the window's caption: "Vellumark - 120 of 530 -
// 4,210 links" (the entry at hand, the entry count, the rows this run has
// added), at most ten times a second, and the product name again once the
// run is over.
//
// Plain C++ over two callbacks (show a caption, count the rows added) and a
// clock, so tests drive it with fakes. Thread rules: the run's thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/run_host.h"

namespace vlmk {

// "Vellumark - POSITION of COUNT - ROWS links", numbers grouped by
// thousands with commas; "1 link" for a single row.
std::string progressCaption(int position, int count, std::uint64_t rows);

class RunProgress : public RunObserver {
public:
    using Clock = std::chrono::steady_clock;
    // The least time between two captions of one run.
    static constexpr std::chrono::milliseconds kInterval{100};

    // `showCaption` sets the window's caption; `rowsAdded` counts the rows
    // appended to the results since the list was made (it only grows).
    RunProgress(std::function<void(const std::string&)> showCaption,
                std::function<std::uint64_t()> rowsAdded,
                std::function<Clock::time_point()> now = Clock::now);

    // A run starts: nothing is shown until its first entry.
    void runStarted();
    // Shows where the run stands when the last caption is old enough
    // (`force`: at once, as before a message box). Nothing before the first
    // entry or after the run.
    void refresh(bool force = false);
    // The run is over: the product name again, if the caption was changed.
    void runEnded();

    void entryStarted(int position, int count, const std::string& text) override;
    void entryFinished(int position, EntryOutcome outcome, const std::string& description) override;

private:
    std::function<void(const std::string&)> showCaption_;
    std::function<std::uint64_t()> rowsAdded_;
    std::function<Clock::time_point()> now_;
    bool running_ = false;
    bool shown_ = false;  // the caption holds progress
    int position_ = 0;
    int count_ = 0;
    std::uint64_t rowsAtStart_ = 0;
    std::string lastCaption_;
    Clock::time_point lastShown_{};
};

}  // namespace vlmk
