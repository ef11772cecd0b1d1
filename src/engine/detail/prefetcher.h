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
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/detail/job.h"
#include "engine/extraction.h"

namespace vlmk {

class Prefetcher {
public:
    // `entryAhead(position, text)` copies the text of a later entry into
    // `text` when it is known without waiting (EntrySource::copyAhead) and
    // returns false otherwise; `options` tells whether the link types are
    // fixed for the run (then documents ahead collect only the patterns that
    // are on).
    Prefetcher(const ExtractionSettings& settings, LinkOptions& options,
               std::function<bool(int position, std::string& text)> entryAhead);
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
    // Jobs waiting for a scan worker, by position (those of one position in
    // the order queued): a sorted vector whose front moves, so that queueing
    // in order and taking from the front cost no allocation.
    class ScanQueue {
    public:
        bool empty() const { return front_ == jobs_.size(); }
        void push(std::shared_ptr<Job> job);
        std::shared_ptr<Job> pop();
        // Takes `job` out when it is queued; returns whether it was.
        bool remove(const Job& job);
        // The first job of a local document, or nullptr.
        std::shared_ptr<Job> firstLocal() const;

    private:
        std::vector<std::shared_ptr<Job>> jobs_;
        std::size_t front_ = 0;
    };

    std::shared_ptr<Job>& slotOf(int position) {
        return jobs_[static_cast<unsigned>(position) & (jobs_.size() - 1)];
    }
    std::shared_ptr<Job> findJob(int position);
    void holdJob(const std::shared_ptr<Job>& job);
    void dropJob(int position);
    std::shared_ptr<Job> makeJob(int position, std::string& entry);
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
    std::function<bool(int, std::string&)> entryAhead_;
    int lookahead_ = 64;
    int nextAhead_ = 1;
    // The texts of the entries ahead, copied in without the mutex; each
    // then trades its memory with the job it goes to.
    std::vector<std::string> aheadTexts_;
    std::string turnText_;

    std::mutex mutex_;
    std::condition_variable scanReady_;      // a document waits for a scan worker
    std::condition_variable downloadReady_;  // an address waits for a download worker
    std::condition_variable jobDone_;        // a job the run waits for is done
    Job* waitedFor_ = nullptr;
    ScanQueue scanQueue_;
    std::deque<std::shared_ptr<Job>> downloadQueue_;
    // Every job not yet taken: queued, under way, done ahead, and the one the
    // run waits for; a ring by position (slotOf), as they lie within the
    // lookahead after the entry at its turn. A job found in the slot of
    // another position is one the run went past, and is retired.
    std::vector<std::shared_ptr<Job>> jobs_;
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
