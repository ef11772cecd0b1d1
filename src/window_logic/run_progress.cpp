/*
 * Builds the caption text and decides when to show it. entryStarted and entryFinished record the
 * position and call refresh, which throttles by the injected clock, counts rows as the growth of
 * rowsAdded since runStarted, and calls showCaption only when the text has changed. runEnded puts
 * the product name back only if a progress caption was shown.
 */
#include "window_logic/run_progress.h"

#include "window_logic/startup.h"

namespace vlmk {
namespace {

std::string grouped(std::uint64_t number) {
    std::string digits = std::to_string(number);
    // Commas go in from the right so earlier positions stay valid: for 1234567 one goes in at 4,
    // then one at 1, giving 1,234,567.
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(static_cast<std::size_t>(at), 1, ',');
    }
    return digits;
}

}  // namespace

std::string progressCaption(int position, int count, std::uint64_t rows) {
    return std::string(kProductName) + " - " + grouped(static_cast<std::uint64_t>(position)) +
           " of " + grouped(static_cast<std::uint64_t>(count)) + " - " + grouped(rows) +
           (rows == 1 ? " link" : " links");
}

RunProgress::RunProgress(std::function<void(const std::string&)> showCaption,
                         std::function<std::uint64_t()> rowsAdded,
                         std::function<Clock::time_point()> now)
    : showCaption_(std::move(showCaption)),
      rowsAdded_(std::move(rowsAdded)),
      now_(std::move(now)) {}

void RunProgress::runStarted() {
    running_ = true;
    position_ = 0;
    count_ = 0;
    rowsAtStart_ = rowsAdded_();
    lastCaption_.clear();
}

void RunProgress::refresh(bool force) {
    if (!running_ || position_ == 0) return;
    const Clock::time_point now = now_();
    if (!force && shown_ && now - lastShown_ < kInterval) return;
    // The timer restarts even when the caption turns out unchanged and is not shown again.
    lastShown_ = now;
    std::string caption = progressCaption(position_, count_, rowsAdded_() - rowsAtStart_);
    if (caption == lastCaption_) return;
    lastCaption_ = std::move(caption);
    shown_ = true;
    showCaption_(lastCaption_);
}

void RunProgress::runEnded() {
    running_ = false;
    if (!shown_) return;
    shown_ = false;
    lastCaption_.clear();
    showCaption_(kProductName);
}

void RunProgress::entryStarted(int position, int count, const std::string&) {
    // The first entry shows at once; later ones within the interval wait.
    const bool first = position_ == 0;
    position_ = position;
    count_ = count;
    refresh(first);
}

void RunProgress::entryFinished(int, EntryOutcome, const std::string&) { refresh(); }

}  // namespace vlmk
