/*
 * Carries out a run: it takes the entries from the host's list or its own listing, walks them from
 * position 1 through a DocumentFetch that gets each entry's URLs, tells the observer when each
 * entry starts and how it ended, and closes with a message and the pointer reset. Each host call
 * is a numbered Procedure step whose result decides whether the loop goes on.
 */
#include "engine/extraction.h"

#include <algorithm>

#include "engine/detail/get_urls.h"
#include "engine/detail/list_entries.h"

namespace vlmk {

// An empty startThread falls back to a plain std::thread.
std::thread PrefetchServices::start(std::function<void()> work) const {
    if (startThread) return startThread(std::move(work));
    return std::thread(std::move(work));
}

// Negative means one per core; hardware_concurrency may report 0, so the count is at least 1.
int ExtractionSettings::scanWorkerCount() const {
    if (scanWorkers >= 0) return scanWorkers;
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

Extraction::Extraction(Host host, ExtractionSettings settings)
    : host_(host), settings_(std::move(settings)) {}

Extraction::~Extraction() = default;

void Extraction::run() {
    if (extracting_) return;  // 100
    Procedure proc(host_.reporter, kPushButton7Location);
    extracting_ = true;  // 102
    stopRequested_ = false;
    // An abandoned run is over too.
    struct Idle {
        bool& extracting;
        ~Idle() { extracting = false; }
    } idle{extracting_};

    ListEntries listed(host_.inputs);
    EntrySource& entries = host_.entries != nullptr ? *host_.entries : listed;
    if (proc.test(104, [&] { return entries.reach(1); })) {
        proc.step(106, [&] { host_.pointer.setMode(PointerMode::kBusy); });
        proc.step(108, [&] { entries.begin(); });
        {
            DocumentFetch fetch(host_, settings_, addresses_, entries);
            // One text for every entry, its memory used again.
            std::string text;
            // No upper bound: the loop ends when reach(i) is false or its step fails, on a stop
            // request, or when copyTextAt fails.
            for (int i = 1;; ++i) {
                bool more = false;
                if (!proc.step(108, [&] { more = entries.reach(i); }) || !more) break;
                proc.step(110, [&] { fetch.tick(); });
                // Leaving the block drops whatever was prepared ahead.
                if (stopRequested_) break;
                // Every later position is missing too: the first is reported once.
                if (!proc.step(112, [&] { entries.copyTextAt(i, text); })) break;
                if (host_.observer != nullptr) {
                    host_.observer->entryStarted(i, entries.total(), text);
                }
                FetchOutcome outcome;
                // A failed step still gives the observer an outcome: Failed, with the step's
                // reported failure.
                if (!proc.step(114, [&] { outcome = fetch.GetUrls(text, i); })) {
                    outcome = {EntryOutcome::Failed, proc.lastFailure()};
                }
                if (host_.observer != nullptr) {
                    host_.observer->entryFinished(i, outcome.outcome, outcome.description);
                }
                // 116: next i.
            }
        }
        proc.step(118, [&] { host_.messages.information("Done."); });
        proc.step(120, [&] { host_.pointer.setMode(PointerMode::kDefault); });
    } else {
        proc.step(122, [&] { host_.messages.information("No URLs added."); });
    }
    extracting_ = false;  // 124
}

}  // namespace vlmk
