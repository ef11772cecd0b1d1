// Prepares the documents of a run ahead of their turn: web documents are
// downloaded by up to `downloadsInFlight` workers, small documents read and
// scanned by one worker per core, and the run takes each entry's prepared
// document at its turn.
//
// Bounds: entries are looked at up to a few hundred positions ahead; the rows
// held ahead are bounded in bytes (see ExtractionSettings::scanAheadLimit);
// the temporary files in bytes on disk (`tempBytesLimit`, and the free space
// of their folder less a tenth); the downloads in flight by the descriptors
// the process may still open.
//
// A download ahead that reaches the disk bound pauses (reads nothing more
// from its connection) until there is room or its turn comes; the document at
// its turn never waits for room: the files of the documents furthest ahead
// are given up for it. A paused download also gives up its worker when the
// document at its turn waits for one.
//
// Failures for a local reason ahead of the turn (no descriptor, disk space or
// thread), and work given up as above, are not the entry's: its document is
// prepared again at its turn, so the rows and messages never depend on how
// much was done ahead.
//
// Thread rules: create, call and destroy on the run thread. `entryAhead` and
// `tick` are called on that thread only, within `take`.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/extraction.h"
#include "engine/job.h"

namespace vlmk {

class Prefetcher {
public:
    // `entryAhead(position)` gives the text of a later entry when it is known
    // without waiting (EntrySource::ahead), nullopt otherwise; `options`
    // tells whether the link types are fixed for the run (then documents
    // ahead collect only the patterns that are on).
    Prefetcher(const ExtractionSettings& settings, LinkOptions& options,
               std::function<std::optional<std::string>(int position)> entryAhead);
    // Cancels everything under way (a download or read stops within half a
    // second), waits for the workers and removes every temporary file the
    // run made.
    ~Prefetcher();
    Prefetcher(const Prefetcher&) = delete;
    Prefetcher& operator=(const Prefetcher&) = delete;

    // The job of the entry at `position`, whose text is `entry`, prepared:
    // downloaded when it is a web address, and read and scanned ahead unless
    // it was too large for that. Calls `tick` while it waits; what `tick`
    // throws passes through, and the job is cancelled with the rest when the
    // prefetcher goes. The job belongs to the run from then on, until
    // `release`.
    std::shared_ptr<Job> take(int position, const std::string& entry,
                              const std::function<void()>& tick);

    // Removes the job's temporary file, when it still has one, and gives back
    // what it held.
    void release(Job& job);

private:
    std::shared_ptr<Job> makeJob(int position, std::string entry);
    void queueAhead(int position);
    bool needsTopUp(int position) const;
    void enqueue(const std::shared_ptr<Job>& job, bool first, bool wake);
    void retire(const std::shared_ptr<Job>& job);
    void waitFor(Job& job, std::unique_lock<std::mutex>& lock, const std::function<void()>& tick);
    void doItself(Job& job, std::unique_lock<std::mutex>& lock, const std::function<void()>& tick);
    void finish(Job& job);
    void startDownloaders();
    void startWorkers(std::vector<std::thread>& threads, int count, void (Prefetcher::*work)());
    void scanWork();
    void downloadWork();
    bool download(Job& job);
    void scanAhead(Job& job, const std::function<void()>& tick);
    bool holdRows(Job& job);
    void returnRows(Job& job);
    bool reserveDisk(Job& job, std::int64_t bytes);
    void removeTempFile(Job& job);

    const ExtractionSettings& settings_;
    PrefetchServices services_;
    LinkOptions& options_;
    // Under the browser rules, the attributes collected (empty otherwise).
    std::vector<std::string> browserAttributes_;
    std::function<std::optional<std::string>(int)> entryAhead_;
    int lookahead_ = 64;
    int nextAhead_ = 1;

    std::mutex mutex_;
    std::condition_variable scanReady_;      // a document waits for a scan worker
    std::condition_variable downloadReady_;  // an address waits for a download worker
    std::condition_variable jobDone_;        // a job the run waits for is done
    Job* waitedFor_ = nullptr;
    // Ordered by position, then by when queued.
    std::map<std::pair<int, std::uint64_t>, std::shared_ptr<Job>> scanQueue_;
    std::deque<std::shared_ptr<Job>> downloadQueue_;
    std::uint64_t sequence_ = 0;
    // Every job not yet released: queued, under way, done ahead, and the one
    // the run has taken.
    std::map<int, std::shared_ptr<Job>> jobs_;
    std::vector<std::shared_ptr<Job>> taken_;
    // Jobs released by the run, made new for later entries once nothing else
    // holds them: thousands of small documents cost no allocation each.
    std::vector<std::shared_ptr<Job>> released_;
    std::atomic<std::int64_t> rowBytesUsed_{0};
    bool stopping_ = false;
    std::vector<std::thread> scanners_;
    std::vector<std::thread> downloaders_;
    bool downloadersStarted_ = false;

    // The job at its turn waits for a download worker: downloads ahead that
    // wait for disk room give their workers up.
    std::atomic<bool> turnNeedsWorker_{false};

    std::mutex diskMutex_;
    std::int64_t diskBound_ = 0;
    std::int64_t diskUsed_ = 0;
};

}  // namespace vlmk
