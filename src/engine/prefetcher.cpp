#include "engine/prefetcher.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

#include "engine/document_reader.h"
#include "platform/resources.h"
#include "platform/tempfile.h"

namespace vlmk {
namespace {

// Bytes of rows of documents scanned ahead and not yet delivered, at most.
constexpr std::int64_t kRowBytesAhead = 256ll << 20;
// The temporary-file number of every download of a run.
constexpr int kTempIndex = 1;
// Descriptors one download may hold at once (connection, file, the transfer's
// wake-up pair, a resolver's pair, a certificate file), and those kept free
// for everything else.
constexpr int kDescriptorsPerDownload = 8;
constexpr int kDescriptorHeadroom = 64;

bool isLocalEntry(std::string_view entry) {
    return entry.find(":\\") != std::string_view::npos || entry.starts_with('/');
}

bool isLocalShortage(int error) {
    return error == EMFILE || error == ENFILE || error == ENOMEM || error == ENOSPC ||
           error == EDQUOT;
}

// Thrown to stop scanning a document ahead when its rows do not fit.
struct TooManyRows {};

}  // namespace

Prefetcher::Prefetcher(const ExtractionSettings& settings, int count, LinkOptions& options,
                       std::function<std::string(int)> entryAt)
    : settings_(settings),
      services_(settings.services),
      options_(options),
      entryAt_(std::move(entryAt)),
      count_(count) {
    if (!services_.download) services_.download = DownloadDocument;
    if (!services_.startThread) {
        services_.startThread = [](std::function<void()> work) { return std::thread(std::move(work)); };
    }
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    lookahead_ = std::max({cores * 64, settings_.downloadsInFlight * 2, 256});
    startWorkers(scanners_, settings_.scanWorkers < 0 ? cores : settings_.scanWorkers,
                 &Prefetcher::scanWork);
}

Prefetcher::~Prefetcher() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (auto& [position, job] : jobs_) job->cancel = true;
        for (auto& job : taken_) job->cancel = true;
    }
    scanReady_.notify_all();
    downloadReady_.notify_all();
    for (std::thread& worker : scanners_) worker.join();
    for (std::thread& worker : downloaders_) worker.join();
    for (auto& [position, job] : jobs_) removeTempFile(*job);
    for (auto& job : taken_) removeTempFile(*job);
}

std::shared_ptr<Job> Prefetcher::take(int position, const std::string& entry,
                                      const std::function<void()>& tick) {
    std::shared_ptr<Job> job;
    std::unique_lock lock(mutex_);
    auto it = jobs_.find(position);
    if (it != jobs_.end()) {
        if (it->second->entry == entry) {
            job = it->second;
        } else {
            retire(it->second);
            jobs_.erase(it);
        }
    }
    if (needsTopUp(position)) {
        lock.unlock();
        queueAhead(position);
        lock.lock();
    }
    for (;;) {
        if (!job) {
            job = makeJob(position, entry);
            jobs_[position] = job;
            job->atTurn = true;
            enqueue(job, /*first=*/true, /*wake=*/true);
        }
        job->atTurn = true;
        // While it waits, the job stays in the table the destructor cancels.
        waitFor(*job, lock, tick);
        // Work done ahead that a local shortage, or the document at its turn,
        // cut short is done again now.
        if (!job->retryAtTurn && !(job->cancel && !job->scanned)) break;
        lock.unlock();
        release(*job);
        lock.lock();
        jobs_.erase(position);
        job.reset();
    }
    jobs_.erase(position);
    taken_.push_back(job);
    return job;
}

void Prefetcher::release(Job& job) {
    removeTempFile(job);
    returnRows(job);
    std::lock_guard lock(mutex_);
    std::erase_if(taken_, [&](const auto& taken) { return taken.get() == &job; });
}

// Keeps the entries after `position` queued, topping the queues up in
// batches so the workers are not woken for every entry.
bool Prefetcher::needsTopUp(int position) const {
    return nextAhead_ - position <= lookahead_ / 2 && nextAhead_ <= count_;
}

void Prefetcher::queueAhead(int position) {
    const int last = std::min(count_, position + lookahead_);
    std::vector<std::shared_ptr<Job>> added;
    for (int p = std::max(nextAhead_, position + 1); p <= last; ++p) {
        std::string text;
        try {
            text = entryAt_(p);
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
void Prefetcher::enqueue(const std::shared_ptr<Job>& job, bool first, bool wake) {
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

// A job the run will not use: cancelled, and cleaned up now if no thread has
// it, else by that thread when it is done (called with the mutex held).
void Prefetcher::retire(const std::shared_ptr<Job>& job) {
    job->cancel = true;
    std::erase_if(scanQueue_, [&](const auto& item) { return item.second == job; });
    std::erase_if(downloadQueue_, [&](const auto& queued) { return queued == job; });
    if (job->done || !job->started) {
        removeTempFile(*job);
        returnRows(*job);
    }
}

std::shared_ptr<Job> Prefetcher::makeJob(int position, const std::string& entry) {
    auto job = std::make_shared<Job>();
    job->position = position;
    job->entry = entry;
    job->local = isLocalEntry(entry);
    if (options_.fixed()) {
        job->collectHref = options_.href();
        job->collectSrc = options_.src();
    }
    return job;
}

// Waits, letting the event loop turn, until the job is done. A local document
// no worker has taken yet is read and scanned by the run thread itself rather
// than waited for, and so is everything when there are no workers of its
// kind. While a worker has the job, the run thread reads later documents
// instead of sleeping: being woken for every small document would cost more
// than reading it.
void Prefetcher::waitFor(Job& job, std::unique_lock<std::mutex>& lock,
                         const std::function<void()>& tick) {
    if (job.done) return;
    if (!job.started && (job.local || downloaders_.empty())) {
        doItself(job, lock, tick);
        return;
    }
    while (!job.done) {
        auto later = std::find_if(scanQueue_.begin(), scanQueue_.end(),
                                  [](const auto& item) { return item.second->local; });
        if (later != scanQueue_.end()) {
            std::shared_ptr<Job> other = later->second;
            doItself(*other, lock, tick);
            continue;
        }
        waitedFor_ = &job;
        jobDone_.wait_for(lock, settings_.yieldBudget);
        waitedFor_ = nullptr;
        lock.unlock();
        try {
            tick();
        } catch (...) {
            lock.lock();
            throw;
        }
        lock.lock();
    }
}

// The run thread prepares a job no worker has taken.
void Prefetcher::doItself(Job& job, std::unique_lock<std::mutex>& lock,
                          const std::function<void()>& tick) {
    std::erase_if(scanQueue_, [&](const auto& item) { return item.second.get() == &job; });
    std::erase_if(downloadQueue_, [&](const auto& queued) { return queued.get() == &job; });
    job.started = true;
    lock.unlock();
    try {
        bool scan = job.local || download(job);
        if (scan) scanAhead(job, tick);
    } catch (...) {
        lock.lock();
        finish(job);
        throw;
    }
    lock.lock();
    finish(job);
}

// Marks the job done (mutex held) and wakes the run if it waits for it.
void Prefetcher::finish(Job& job) {
    job.done = true;
    if (job.cancel) {
        removeTempFile(job);
        if (!job.atTurn) returnRows(job);
    }
    if (&job == waitedFor_) jobDone_.notify_one();
}

void Prefetcher::startDownloaders() {
    if (downloadersStarted_) return;
    downloadersStarted_ = true;
    // Within the descriptors the process may still open, so that a download
    // ahead never takes the one a later download at its turn needs.
    const int room = (DescriptorRoom() - kDescriptorHeadroom) / kDescriptorsPerDownload;
    const int count = std::max(1, std::min(settings_.downloadsInFlight, room));
    const std::int64_t free = FreeBytes(TempFolder());
    {
        std::lock_guard disk(diskMutex_);
        diskBound_ = settings_.tempBytesLimit;
        if (free >= 0) diskBound_ = std::min(diskBound_, free - free / 10);
    }
    startWorkers(downloaders_, count, &Prefetcher::downloadWork);
}

// Starts up to `count` threads; when the system refuses one, the run goes on
// with those it has, and with none the run thread does the work itself.
void Prefetcher::startWorkers(std::vector<std::thread>& threads, int count,
                              void (Prefetcher::*work)()) {
    try {
        while (static_cast<int>(threads.size()) < count) {
            threads.push_back(services_.startThread([this, work] { (this->*work)(); }));
        }
    } catch (const std::exception&) {
    }
}

// Scan workers: read and scan local documents and downloaded ones.
void Prefetcher::scanWork() {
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

// Download workers: one download each at a time; a downloaded document then
// waits for a scan worker.
void Prefetcher::downloadWork() {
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

// Returns true when the downloaded document is to be scanned ahead.
bool Prefetcher::download(Job& job) {
    const bool atTurn = job.atTurn;
    job.baseSet = NormalizeAddress(job.entry, job.addresses);
    try {
        job.tempPath = CreateTempFile(kTempIndex);
    } catch (const std::exception& e) {
        job.fetched = false;
        if (atTurn) {
            job.tempError = e.what();
        } else {
            job.retryAtTurn = true;
        }
        return false;
    }
    DownloadOptions options = settings_.download;
    options.cancel = &job.cancel;
    options.reserve = [this, &job](std::int64_t bytes) { return reserveDisk(job, bytes); };
    const DownloadResult result =
        services_.download(job.addresses.documentAddress, job.tempPath, options);
    job.fetched = result == DownloadResult::Done;
    if (!job.fetched) {
        removeTempFile(job);
        // A download that ran short of something here, waited for disk room
        // (the server may have given up meanwhile) or gave up its file to the
        // document at its turn is tried again at its own turn.
        if (!atTurn && (result == DownloadResult::LocalFailure || job.paused || job.cancel)) {
            job.retryAtTurn = true;
        }
        return false;
    }
    // Rows of a web document whose address has no "/" join to the previous
    // document's base, known only at its turn.
    return job.baseSet;
}

// Reads and scans the document into the job's rows, unless it is too large
// to keep its rows, which leaves it to its turn. On a worker it touches
// nothing of the host (`tick` is empty there); on the run thread `tick` lets
// the event loop turn.
void Prefetcher::scanAhead(Job& job, const std::function<void()>& tick) {
    const bool atTurn = job.atTurn;
    if (settings_.scanAheadLimit < 0) return;  // every document is read at its turn
    BlockScanner scanner(job.addresses.baseAddress);
    if (job.collectHref) scanner.addPass(LinkPattern::Href, job.hrefRows);
    if (job.collectSrc) scanner.addPass(LinkPattern::Src, job.srcRows);
    bool leftForTurn = false;
    try {
        ReadResult read = ReadDocument(job.documentPath(), scanner, settings_.scanAheadLimit, {}, [&] {
            if (!holdRows(job)) throw TooManyRows{};
            if (tick) tick();
        });
        if (read.end == ReadResult::End::Read) {
            job.scanned = true;
        } else if (read.end == ReadResult::End::LeftAhead) {
            leftForTurn = true;
        } else if (!atTurn && isLocalShortage(read.errorNumber)) {
            job.retryAtTurn = true;
        } else {
            job.failedStep = read.step;
            job.failure = read.description;
        }
    } catch (const TooManyRows&) {
        leftForTurn = true;
    }
    if (!job.scanned) {
        // Read at its turn instead, streaming its rows.
        job.hrefRows.clear();
        job.srcRows.clear();
        returnRows(job);
    }
    if (!job.local && (!leftForTurn || job.retryAtTurn || job.cancel)) removeTempFile(job);
}

// Counts the rows a job holds against the budget of rows held ahead; false
// when they no longer fit.
bool Prefetcher::holdRows(Job& job) {
    const std::int64_t held = job.hrefRows.bytes() + job.srcRows.bytes();
    const std::int64_t more = held - job.rowBytesHeld;
    if (job.cancel || held > settings_.scanAheadLimit) return false;
    std::int64_t before = rowBytesUsed_.fetch_add(more);
    if (before > 0 && before + more > kRowBytesAhead) {
        rowBytesUsed_ -= more;
        return false;
    }
    job.rowBytesHeld = held;
    return true;
}

void Prefetcher::returnRows(Job& job) {
    rowBytesUsed_ -= job.rowBytesHeld;
    job.rowBytesHeld = 0;
}

// Room on disk for `bytes` more of the job's download. A job ahead gets it
// within the bound or pauses; the job at its turn always gets it, once the
// files of the jobs furthest ahead made room (they are cancelled, and done
// again at their turn).
bool Prefetcher::reserveDisk(Job& job, std::int64_t bytes) {
    for (;;) {
        if (job.cancel) return false;
        {
            std::lock_guard lock(mutex_);
            std::lock_guard disk(diskMutex_);
            if (diskUsed_ + bytes <= diskBound_) {
                diskUsed_ += bytes;
                job.diskBytes += bytes;
                return true;
            }
            if (!job.atTurn) {
                job.paused = true;
                return false;
            }
            Job* furthest = nullptr;
            bool pending = false;
            for (auto& [position, other] : jobs_) {
                if (other.get() == &job || other->diskBytes == 0) continue;
                if (other->cancel) {
                    pending = true;
                } else if (furthest == nullptr || other->position > furthest->position) {
                    furthest = other.get();
                }
            }
            if (furthest == nullptr && !pending) {
                // Nothing ahead holds room: the document alone is larger than
                // the bound, and is read as a one-at-a-time run reads it.
                diskUsed_ += bytes;
                job.diskBytes += bytes;
                return true;
            }
            if (furthest != nullptr) {
                furthest->cancel = true;
                if (furthest->done && !furthest->tempPath.empty()) {
                    DeleteTempFile(furthest->tempPath);
                    furthest->tempPath.clear();
                    diskUsed_ -= furthest->diskBytes;
                    furthest->diskBytes = 0;
                }
                continue;
            }
        }
        // The worker of a cancelled job removes its file within a moment.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void Prefetcher::removeTempFile(Job& job) {
    if (job.local) return;
    std::lock_guard disk(diskMutex_);
    if (!job.tempPath.empty()) DeleteTempFile(job.tempPath);
    job.tempPath.clear();
    diskUsed_ -= job.diskBytes;
    job.diskBytes = 0;
}

}  // namespace vlmk
