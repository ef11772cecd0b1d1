#include "engine/extraction.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/document_file.h"
#include "platform/tempfile.h"

namespace vlmk {
namespace {

// Bytes of rows of documents scanned ahead and not yet delivered, at most.
constexpr std::int64_t kScanAheadBudget = 256ll << 20;
// Rows delivered between two looks at the clock.
constexpr std::size_t kRowChunk = 2048;
// The temporary-file number of every download of a run.
constexpr int kTempIndex = 1;
constexpr std::int64_t kMaxDocumentLength = 0x7FFFFFFF;

bool isLocalEntry(std::string_view entry) {
    return entry.find(":\\") != std::string_view::npos || entry.starts_with('/');
}

// Thrown to stop scanning a document ahead when its rows do not fit.
struct TooManyRows {};

// Feeds the file's bytes, as far as its length when it was opened, to the
// scanner; `tick` runs between blocks. Throws vlmk::Failure when a read fails.
void scanFile(DocumentFile& file, BlockScanner& scanner, const std::function<void()>& tick) {
    const std::int64_t length = file.length();
    std::int64_t offset = 0;
    while (offset < length) {
        auto want = static_cast<std::size_t>(
            std::min<std::int64_t>(BlockScanner::kBlockSize, length - offset));
        std::size_t got = file.readAt(scanner.space(), want, offset);
        if (got == 0) break;  // the file shrank
        scanner.commit(got);
        offset += static_cast<std::int64_t>(got);
        if (tick) tick();
    }
    scanner.finish();
}

// Lets the event loop turn once the time budget is used up.
class Pacer {
public:
    Pacer(EventLoop& events, std::chrono::microseconds budget) : events_(events), budget_(budget) {}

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

// Rows kept in one block, for documents scanned ahead of their turn.
class RowBuffer : public RowSink {
public:
    std::int64_t bytes() const {
        return static_cast<std::int64_t>(bytes_.size() + ends_.size() * sizeof(std::size_t));
    }
    void clear() {
        std::string().swap(bytes_);
        std::vector<std::size_t>().swap(ends_);
    }

    void append(std::string_view row) override {
        bytes_.append(row);
        ends_.push_back(bytes_.size());
    }

    void deliver(RowSink& sink, Pacer& pacer) const {
        std::size_t begin = 0;
        for (std::size_t i = 0; i < ends_.size(); ++i) {
            sink.append(std::string_view(bytes_).substr(begin, ends_[i] - begin));
            begin = ends_[i];
            if (i % kRowChunk == kRowChunk - 1) pacer.tick();
        }
    }

private:
    std::string bytes_;
    std::vector<std::size_t> ends_;
};

// One entry's document, prepared by a worker: downloaded when it is a web
// address, and read and scanned when it is small enough. Everything a
// failure would report is kept to be reported at the entry's turn.
struct Job {
    int position = 0;
    std::string entry;
    bool local = false;
    bool collectHref = true;
    bool collectSrc = true;

    // Written by the worker, read by the run thread once `done` is set.
    DocumentAddresses addresses;
    bool baseSet = false;
    std::string tempPath;
    std::string tempError;
    bool fetched = true;
    bool scanned = false;
    std::string openError;
    std::string lengthError;
    std::string readError;
    std::int64_t budgetHeld = 0;  // written by its scan worker, or by the run once done
    RowBuffer hrefRows;
    RowBuffer srcRows;

    // The file to read: the entry itself, or the downloaded copy.
    const std::string& documentPath() const { return local ? entry : tempPath; }

    std::atomic<bool> cancel{false};
    // Guarded by the run's mutex.
    bool started = false;  // a worker has taken it
    bool done = false;
};

}  // namespace

// One run: the worker threads, the jobs ahead of the turn, and the steps of
// the run and the document fetch.
class Extraction::Run {
public:
    Run(Extraction& owner, int count)
        : owner_(owner),
          host_(owner.host_),
          settings_(owner.settings_),
          count_(count),
          pacer_(host_.events, settings_.yieldBudget) {
        const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        lookahead_ = std::max({cores * 64, settings_.downloadsInFlight * 2, 256});
        startWorkers(scanners_, settings_.scanWorkers < 0 ? cores : settings_.scanWorkers,
                     [this] { scanWork(); });
    }

    // Cancels what is still under way (a download stops within a fraction of
    // a second), waits for the workers and removes every temporary file the
    // run left.
    ~Run() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            for (auto& [position, job] : jobs_) job->cancel = true;
        }
        scanReady_.notify_all();
        downloadReady_.notify_all();
        for (std::thread& worker : scanners_) worker.join();
        for (std::thread& worker : downloaders_) worker.join();
        for (auto& [position, job] : jobs_) giveUp(*job);
        for (auto& [key, job] : scanQueue_) giveUp(*job);
    }

    // Steps 110-114 of the run for the entry at `position`. Returns false
    // when the position no longer exists, which ends the loop.
    bool processEntry(Procedure& proc, int position) {
        proc.step(110, [&] { pacer_.tick(); });
        std::string text;
        bool read = proc.step(112, [&] {
            text = host_.inputs.textAt(position);
        });
        // Every later position is missing too: the first is reported once.
        if (!read) return false;
        if (host_.observer != nullptr) host_.observer->entryStarted(position, count_, text);
        proc.step(114, [&] { GetUrls(text, position); });
        return true;
    }

private:
    // The document fetch of one entry.
    bool GetUrls(const std::string& entry, int position) {
        Procedure proc(host_.reporter, kGetUrlsLocation);
        std::shared_ptr<Job> job = readyJob(position, entry);
        // Whatever happens, the job's budget is given back and a temporary
        // file it still has is removed.
        struct Release {
            Run& run;
            Job& job;
            ~Release() { run.giveUp(job); }
        } release{*this, *job};
        DocumentAddresses& addresses = owner_.addresses_;

        bool local = true;
        bool fetched = true;
        bool result = false;
        proc.step(100, [&] { local = job->local; });
        if (local) {
            addresses.documentAddress.clear();
            addresses.baseAddress.clear();
        } else {
            proc.step(110, [&] { NormalizeAddress(entry, addresses); });
            if (!job->tempError.empty()) proc.fail(112, job->tempError);
            proc.step(114, [&] { fetched = job->fetched; });
        }
        if (proc.test(116, [&] { return fetched; })) {
            result = true;
            scanDocument(proc, *job, job->documentPath());
            if (!local) {
                proc.step(140, [&] { DeleteTempFile(job->tempPath); });
                job->tempPath.clear();
            }
        } else {
            proc.step(136, [&] { host_.messages.information("URL not found"); });
        }
        return result;
    }

    // Steps 122-132: the read and the scan, from the rows a worker collected
    // or, for a document left to its turn, reading and scanning it now.
    void scanDocument(Procedure& proc, Job& job, const std::string& path) {
        if (!job.openError.empty()) {
            proc.fail(122, job.openError);
        } else if (!job.lengthError.empty()) {
            proc.fail(124, job.lengthError);
        } else if (!job.readError.empty()) {
            proc.fail(128, job.readError);
        }
        const std::string& documentAddress = owner_.addresses_.documentAddress;
        const std::string& base = owner_.addresses_.baseAddress;
        if (job.scanned || !job.openError.empty() || !job.lengthError.empty() ||
            !job.readError.empty()) {
            proc.step(132, [&] {
                if (!documentAddress.empty()) host_.results.append(documentAddress);
                if (!job.scanned) return;
                if (host_.options.href()) job.hrefRows.deliver(host_.results, pacer_);
                if (host_.options.src()) job.srcRows.deliver(host_.results, pacer_);
            });
            return;
        }

        std::unique_ptr<DocumentFile> file;
        proc.step(122, [&] { file = std::make_unique<DocumentFile>(path); });
        bool fits = file && proc.step(124, [&] {
            if (file->length() > kMaxDocumentLength) throw systemFailure(EFBIG);
        });
        proc.step(132, [&] {
            if (!documentAddress.empty()) host_.results.append(documentAddress);
            if (!fits) return;
            for (LinkPattern pattern : {LinkPattern::Href, LinkPattern::Src}) {
                bool on = pattern == LinkPattern::Href ? host_.options.href() : host_.options.src();
                if (!on) continue;
                BlockScanner scanner(base);
                scanner.addPass(pattern, host_.results);
                try {
                    scanFile(*file, scanner, [this] { pacer_.tick(); });
                } catch (const Failure& failure) {
                    proc.fail(128, failure.what());
                    return;
                }
            }
        });
    }

    // The job of the entry at its turn, prepared: the one prepared ahead, or
    // a new one when none was or the entry changed since. Takes it out of the
    // run's table; the caller owns it from then on. Also queues the entries
    // ahead.
    std::shared_ptr<Job> readyJob(int position, const std::string& entry) {
        std::shared_ptr<Job> job;
        std::unique_lock lock(mutex_);
        auto it = jobs_.find(position);
        if (it != jobs_.end()) {
            if (it->second->entry == entry) {
                job = it->second;
            } else {
                retire(it->second);
            }
            jobs_.erase(it);
        }
        if (!job) {
            job = makeJob(position, entry);
            enqueue(job, /*first=*/true);
        }
        if (needsTopUp(position)) {
            lock.unlock();
            queueAhead(position);
            lock.lock();
        }
        waitFor(*job, lock);
        return job;
    }

    // Keeps the entries after `position` queued, topping the queues up in
    // batches so the workers are not woken for every entry.
    bool needsTopUp(int position) const {
        return nextAhead_ - position <= lookahead_ / 2 && nextAhead_ <= count_;
    }

    void queueAhead(int position) {
        const int last = std::min(count_, position + lookahead_);
        std::vector<std::shared_ptr<Job>> added;
        for (int p = std::max(nextAhead_, position + 1); p <= last; ++p) {
            std::string text;
            try {
                text = host_.inputs.textAt(p);
            } catch (const std::exception&) {
                break;  // reported at its turn
            }
            added.push_back(makeJob(p, text));
            nextAhead_ = p + 1;
        }
        std::lock_guard lock(mutex_);
        for (auto& job : added) {
            jobs_[job->position] = job;
            enqueue(job, /*first=*/false, /*wake=*/false);
        }
        // One wake-up for the batch.
        scanReady_.notify_all();
        downloadReady_.notify_all();
    }

    // Called with the mutex held.
    void enqueue(const std::shared_ptr<Job>& job, bool first, bool wake = true) {
        if (job->local) {
            scanQueue_.emplace(std::pair(job->position, ++sequence_), job);
            if (wake) scanReady_.notify_one();
        } else {
            startDownloaders();
            if (first) {
                downloadQueue_.push_front(job);
            } else {
                downloadQueue_.push_back(job);
            }
            if (wake) downloadReady_.notify_one();
        }
    }

    // A job the run will not use: cancelled, and cleaned up now if no worker
    // has it, else by the worker when it is done (called with the mutex held).
    void retire(const std::shared_ptr<Job>& job) {
        job->cancel = true;
        if (job->done) giveUp(*job);
    }

    // Removes what an unused job left behind and gives back its budget.
    void giveUp(Job& job) {
        if (!job.tempPath.empty()) DeleteTempFile(job.tempPath);
        job.tempPath.clear();
        returnBudget(job);
    }

    void returnBudget(Job& job) {
        budgetUsed_ -= job.budgetHeld;
        job.budgetHeld = 0;
    }

    std::shared_ptr<Job> makeJob(int position, const std::string& entry) {
        auto job = std::make_shared<Job>();
        job->position = position;
        job->entry = entry;
        job->local = isLocalEntry(entry);
        if (host_.options.fixed()) {
            job->collectHref = host_.options.href();
            job->collectSrc = host_.options.src();
        }
        return job;
    }

    // Waits, letting the event loop turn, until the job is done. A local
    // document no worker has taken yet is read and scanned by the run thread
    // itself rather than waited for, and so is everything when there are no
    // workers of its kind. While a worker has the job, the run thread reads
    // later documents instead of sleeping: being woken for every small
    // document would cost more than reading it.
    void waitFor(Job& job, std::unique_lock<std::mutex>& lock) {
        if (job.done) return;
        if (!job.started && (job.local || downloaders_.empty())) {
            doItself(job, lock);
            return;
        }
        while (!job.done) {
            // Rather than sleep, read a later local document no worker has
            // taken yet.
            auto later = std::find_if(scanQueue_.begin(), scanQueue_.end(),
                                      [](const auto& item) { return item.second->local; });
            if (later != scanQueue_.end()) {
                std::shared_ptr<Job> other = later->second;
                doItself(*other, lock);
                continue;
            }
            waitedFor_ = &job;
            jobDone_.wait_for(lock, pacer_.budget());
            waitedFor_ = nullptr;
            lock.unlock();
            pacer_.tick();
            lock.lock();
        }
    }

    // The run thread prepares a job no worker has taken.
    void doItself(Job& job, std::unique_lock<std::mutex>& lock) {
        std::erase_if(scanQueue_, [&](const auto& item) { return item.second.get() == &job; });
        std::erase_if(downloadQueue_, [&](const auto& queued) { return queued.get() == &job; });
        job.started = true;
        lock.unlock();
        bool scan = job.local || download(job);
        if (scan) scanAhead(job, [this] { pacer_.tick(); });
        lock.lock();
        finish(job);
    }

    // Marks the job done (mutex held) and wakes the run if it waits for it.
    void finish(Job& job) {
        job.done = true;
        if (job.cancel) giveUp(job);
        if (&job == waitedFor_) jobDone_.notify_one();
    }

    void startDownloaders() {
        if (downloadersStarted_) return;
        downloadersStarted_ = true;
        startWorkers(downloaders_, std::max(1, settings_.downloadsInFlight),
                     [this] { downloadWork(); });
    }

    // Starts up to `count` threads; when the system refuses one, the run goes
    // on with those it has, and with none the run thread does the work itself.
    template <class Work>
    static void startWorkers(std::vector<std::thread>& threads, int count, Work work) {
        try {
            while (static_cast<int>(threads.size()) < count) threads.emplace_back(work);
        } catch (const std::system_error&) {
        }
    }

    // Scan workers: read and scan local documents and downloaded ones.
    void scanWork() {
        std::unique_lock lock(mutex_);
        for (;;) {
            scanReady_.wait(lock, [&] { return stopping_ || !scanQueue_.empty(); });
            if (stopping_) return;
            std::shared_ptr<Job> job = scanQueue_.begin()->second;
            scanQueue_.erase(scanQueue_.begin());
            job->started = true;
            lock.unlock();
            if (!job->cancel) scanAhead(*job, {});
            lock.lock();
            finish(*job);
        }
    }

    // Download workers: one download each at a time; a downloaded document
    // then waits for a scan worker.
    void downloadWork() {
        std::unique_lock lock(mutex_);
        for (;;) {
            downloadReady_.wait(lock, [&] { return stopping_ || !downloadQueue_.empty(); });
            if (stopping_) return;
            std::shared_ptr<Job> job = downloadQueue_.front();
            downloadQueue_.pop_front();
            job->started = true;
            lock.unlock();
            bool scan = !job->cancel && download(*job);
            lock.lock();
            // Without scan workers, a downloaded document is read at its turn.
            if (scan && !job->cancel && !scanners_.empty()) {
                scanQueue_.emplace(std::pair(job->position, ++sequence_), job);
                scanReady_.notify_one();
            } else {
                finish(*job);
            }
        }
    }

    // Runs on a download worker. Returns true when the document is to be
    // scanned ahead.
    bool download(Job& job) {
        job.baseSet = NormalizeAddress(job.entry, job.addresses);
        try {
            job.tempPath = CreateTempFile(kTempIndex);
        } catch (const std::exception& e) {
            job.tempError = e.what();
            job.fetched = false;
            return false;
        }
        DownloadOptions options = settings_.download;
        options.cancel = &job.cancel;
        job.fetched = DownloadToFile(job.addresses.documentAddress, job.tempPath, options);
        if (!job.fetched) {
            DeleteTempFile(job.tempPath);
            job.tempPath.clear();
            return false;
        }
        // Rows of a web document whose address has no "/" join to the
        // previous document's base, known only at its turn.
        return job.baseSet;
    }

    // Reads and scans the document into the job's rows, unless it is too
    // large to keep its rows, which leaves it to its turn. On a worker it
    // touches nothing of the host (`tick` is empty there); on the run thread
    // `tick` lets the event loop turn.
    void scanAhead(Job& job, const std::function<void()>& tick) {
        bool leftForTurn = false;
        try {
            DocumentFile file(job.documentPath());
            if (file.length() > kMaxDocumentLength) {
                job.lengthError = systemFailure(EFBIG).what();
            } else if (file.length() > settings_.scanAheadLimit) {
                leftForTurn = true;
            } else {
                BlockScanner scanner(job.addresses.baseAddress);
                if (job.collectHref) scanner.addPass(LinkPattern::Href, job.hrefRows);
                if (job.collectSrc) scanner.addPass(LinkPattern::Src, job.srcRows);
                try {
                    scanFile(file, scanner, [&] {
                        if (!holdRows(job)) throw TooManyRows{};
                        if (tick) tick();
                    });
                    job.scanned = true;
                } catch (const TooManyRows&) {
                    // Scanned at its turn instead, streaming its rows.
                    job.hrefRows.clear();
                    job.srcRows.clear();
                    returnBudget(job);
                    leftForTurn = true;
                } catch (const std::exception& e) {
                    job.readError = e.what();
                }
            }
        } catch (const std::exception& e) {
            job.openError = e.what();
        }
        if (!job.local && !leftForTurn) {
            DeleteTempFile(job.tempPath);
            job.tempPath.clear();
        }
    }

    // Counts the rows a job holds against the budget of rows held ahead;
    // false when they no longer fit.
    bool holdRows(Job& job) {
        const std::int64_t held = job.hrefRows.bytes() + job.srcRows.bytes();
        const std::int64_t more = held - job.budgetHeld;
        if (job.cancel || held > settings_.scanAheadLimit) return false;
        std::int64_t before = budgetUsed_.fetch_add(more);
        if (before > 0 && before + more > kScanAheadBudget) {
            budgetUsed_ -= more;
            return false;
        }
        job.budgetHeld = held;
        return true;
    }

    Extraction& owner_;
    Host& host_;
    const ExtractionSettings& settings_;
    const int count_;
    Pacer pacer_;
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
    std::map<int, std::shared_ptr<Job>> jobs_;
    std::atomic<std::int64_t> budgetUsed_{0};
    bool stopping_ = false;
    std::vector<std::thread> scanners_;
    std::vector<std::thread> downloaders_;
    bool downloadersStarted_ = false;
};

Extraction::Extraction(Host host, ExtractionSettings settings)
    : host_(host), settings_(std::move(settings)) {}

Extraction::~Extraction() = default;

void Extraction::PushButton7_Click() {
    if (extracting_) return;
    Procedure proc(host_.reporter, kPushButton7Location);
    extracting_ = true;
    struct Idle {
        bool& extracting;
        ~Idle() { extracting = false; }
    } idle{extracting_};
    int count = 0;
    bool any = proc.test(104, [&] { return host_.inputs.count() >= 1; });
    if (any) {
        proc.step(106, [&] { host_.pointer.setMode(PointerMode::kBusy); });
        proc.step(108, [&] { count = host_.inputs.count(); });
        {
            Run run(*this, count);
            for (int i = 1; i <= count; ++i) {
                if (!run.processEntry(proc, i)) break;
            }
        }
        proc.step(118, [&] { host_.messages.information("Done."); });
        proc.step(120, [&] { host_.pointer.setMode(PointerMode::kDefault); });
    } else {
        proc.step(122, [&] { host_.messages.information("No URLs added."); });
    }
    extracting_ = false;
}

}  // namespace vlmk
