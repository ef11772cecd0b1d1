#include "engine/extraction.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/document_file.h"
#include "platform/tempfile.h"

namespace vlmk {
namespace {

// Bytes of documents scanned ahead and not yet delivered, at most.
constexpr std::int64_t kScanAheadBudget = 256ll << 20;
// Rows delivered between two looks at the clock.
constexpr std::size_t kRowChunk = 2048;
// The temporary-file number of every download of a run.
constexpr int kTempIndex = 1;
constexpr std::int64_t kMaxDocumentLength = 0x7FFFFFFF;

bool isLocalEntry(std::string_view entry) {
    return entry.find(":\\") != std::string_view::npos || entry.starts_with('/');
}

// Feeds the whole file to the scanner; `tick` runs between blocks. Throws
// vlmk::Failure when a read fails.
void scanFile(DocumentFile& file, BlockScanner& scanner, const std::function<void()>& tick) {
    std::int64_t offset = 0;
    for (;;) {
        std::size_t got = file.readAt(scanner.space(), BlockScanner::kBlockSize, offset);
        if (got == 0) break;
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
        if (Clock::now() - last_ >= budget_) yieldNow();
    }
    void yieldNow() {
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
    std::int64_t budgetHeld = 0;
    RowBuffer hrefRows;
    RowBuffer srcRows;

    std::atomic<bool> cancel{false};
    bool done = false;  // guarded by the pool's mutex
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
          pacer_(host_.events, settings_.yieldBudget),
          downloadSlots_(std::max(1, settings_.downloadsInFlight)) {
        const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        const int threads = std::max(cores, downloadSlots_);
        lookahead_ = std::max(threads * 4, 16);
        for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
    }

    ~Run() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            for (auto& [position, job] : jobs_) job->cancel = true;
        }
        workReady_.notify_all();
        slotFree_.notify_all();
        for (std::thread& worker : workers_) worker.join();
        for (auto& [position, job] : jobs_) discard(*job);
    }

    Pacer& pacer() { return pacer_; }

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
        std::shared_ptr<Job> job = jobFor(position, entry);
        waitFor(*job);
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
            scanDocument(proc, *job, local ? entry : job->tempPath);
            if (!local) {
                proc.step(140, [&] { DeleteTempFile(job->tempPath); });
                job->tempPath.clear();
            }
        } else {
            proc.step(136, [&] { host_.messages.information("URL not found"); });
        }
        release(*job);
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

    // The job prepared for this entry, or a new one at the front of the
    // queue when none was prepared or the entry changed since. Also queues
    // the entries ahead.
    std::shared_ptr<Job> jobFor(int position, const std::string& entry) {
        std::shared_ptr<Job> job;
        {
            std::lock_guard lock(mutex_);
            auto it = jobs_.find(position);
            if (it != jobs_.end()) {
                if (it->second->entry == entry) {
                    job = it->second;
                } else {
                    it->second->cancel = true;
                    if (it->second->done) {
                        discard(*it->second);
                    } else {
                        retired_.push_back(it->second);  // the worker cleans up after it
                    }
                    budgetUsed_ -= it->second->budgetHeld;
                    it->second->budgetHeld = 0;
                    jobs_.erase(it);
                }
            }
            if (!job) {
                job = makeJob(position, entry);
                jobs_[position] = job;
                queue_.push_front(job);
            }
        }
        workReady_.notify_one();
        slotFree_.notify_all();  // a cancelled job may be waiting for a slot
        queueAhead(position);
        return job;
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
        if (added.empty()) return;
        {
            std::lock_guard lock(mutex_);
            for (auto& job : added) {
                jobs_[job->position] = job;
                queue_.push_back(job);
            }
        }
        workReady_.notify_all();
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

    void waitFor(Job& job) {
        std::unique_lock lock(mutex_);
        while (!job.done) {
            jobDone_.wait_for(lock, pacer_.budget());
            lock.unlock();
            pacer_.tick();
            lock.lock();
        }
    }

    // The run no longer needs the job: give back its budget and drop it.
    void release(Job& job) {
        std::lock_guard lock(mutex_);
        budgetUsed_ -= job.budgetHeld;
        job.budgetHeld = 0;
        auto it = jobs_.find(job.position);
        if (it != jobs_.end() && it->second.get() == &job) jobs_.erase(it);
    }

    // Cleans up after a job that was never used (only when it is done).
    void discard(Job& job) {
        if (!job.tempPath.empty()) DeleteTempFile(job.tempPath);
        job.tempPath.clear();
    }

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            workReady_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            std::shared_ptr<Job> job = queue_.front();
            queue_.pop_front();
            lock.unlock();
            if (!job->cancel) prepare(*job);
            lock.lock();
            job->done = true;
            if (job->cancel) discard(*job);
            std::erase_if(retired_, [](const auto& j) { return j->done; });
            jobDone_.notify_one();
        }
    }

    // Runs on a worker thread: touches nothing of the host.
    void prepare(Job& job) {
        std::string path = job.entry;
        if (!job.local) {
            job.baseSet = NormalizeAddress(job.entry, job.addresses);
            try {
                job.tempPath = CreateTempFile(kTempIndex);
            } catch (const std::exception& e) {
                job.tempError = e.what();
            }
            job.fetched = !job.tempPath.empty() && download(job);
            if (!job.fetched) {
                if (!job.tempPath.empty()) DeleteTempFile(job.tempPath);
                job.tempPath.clear();
                return;
            }
            path = job.tempPath;
            // Rows of a web document whose address has no "/" join to the
            // previous document's base, known only at its turn.
            if (!job.baseSet) return;
        }
        bool leftForTurn = false;
        try {
            DocumentFile file(path);
            if (file.length() > kMaxDocumentLength) {
                job.lengthError = systemFailure(EFBIG).what();
            } else if (file.length() > settings_.scanAheadLimit ||
                       !reserveBudget(job, file.length())) {
                leftForTurn = true;
            } else {
                BlockScanner scanner(job.addresses.baseAddress);
                if (job.collectHref) scanner.addPass(LinkPattern::Href, job.hrefRows);
                if (job.collectSrc) scanner.addPass(LinkPattern::Src, job.srcRows);
                try {
                    scanFile(file, scanner, {});
                    job.scanned = true;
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

    bool reserveBudget(Job& job, std::int64_t bytes) {
        std::lock_guard lock(mutex_);
        if (job.cancel) return false;
        if (budgetUsed_ + bytes > kScanAheadBudget && budgetUsed_ > 0) return false;
        budgetUsed_ += bytes;
        job.budgetHeld = bytes;
        return true;
    }

    bool download(Job& job) {
        {
            std::unique_lock lock(mutex_);
            slotFree_.wait(lock, [&] { return downloading_ < downloadSlots_ || job.cancel; });
            if (job.cancel) return false;
            ++downloading_;
        }
        DownloadOptions options = settings_.download;
        options.cancel = &job.cancel;
        bool ok = DownloadToFile(job.addresses.documentAddress, job.tempPath, options);
        {
            std::lock_guard lock(mutex_);
            --downloading_;
        }
        slotFree_.notify_one();
        return ok;
    }

    Extraction& owner_;
    Host& host_;
    const ExtractionSettings& settings_;
    const int count_;
    Pacer pacer_;
    const int downloadSlots_;
    int lookahead_ = 16;
    int nextAhead_ = 1;

    std::mutex mutex_;
    std::condition_variable workReady_;  // the queue has a job, or the run ends
    std::condition_variable jobDone_;    // a worker finished a job
    std::condition_variable slotFree_;   // a download slot came free
    std::deque<std::shared_ptr<Job>> queue_;
    std::map<int, std::shared_ptr<Job>> jobs_;
    std::vector<std::shared_ptr<Job>> retired_;
    int downloading_ = 0;
    std::int64_t budgetUsed_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

Extraction::Extraction(Host host, ExtractionSettings settings)
    : host_(host), settings_(std::move(settings)) {}

Extraction::~Extraction() = default;

void Extraction::PushButton7_Click() {
    if (extracting_) return;
    Procedure proc(host_.reporter, kPushButton7Location);
    extracting_ = true;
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
