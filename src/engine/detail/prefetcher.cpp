// Which job is prepared when, by whom, and how the run takes it at its turn.
#include "engine/detail/prefetcher.h"

#include <algorithm>
#include <string_view>

#include "engine/detail/browser_pass.h"
#include "engine/entry_kind.h"
#include "platform/document_file.h"

namespace vlmk {

namespace {

// The memory of an entry's text longer than this is given back rather than
// kept for the next entries.
constexpr std::size_t kKeptTextBytes = 4096;

}  // namespace

void Prefetcher::ScanQueue::push(std::shared_ptr<Job> job) {
    if (empty()) {
        jobs_.clear();
        front_ = 0;
    } else if (front_ >= 64 && front_ >= jobs_.size() / 2) {
        jobs_.erase(jobs_.begin(), jobs_.begin() + static_cast<std::ptrdiff_t>(front_));
        front_ = 0;
    }
    std::size_t at = jobs_.size();
    while (at > front_ && jobs_[at - 1]->position > job->position) --at;
    if (at == front_ && front_ > 0) {
        jobs_[--front_] = std::move(job);
    } else {
        jobs_.insert(jobs_.begin() + static_cast<std::ptrdiff_t>(at), std::move(job));
    }
}

std::shared_ptr<Job> Prefetcher::ScanQueue::pop() {
    std::shared_ptr<Job> job = std::move(jobs_[front_++]);
    return job;
}

bool Prefetcher::ScanQueue::remove(const Job& job) {
    for (std::size_t at = front_; at < jobs_.size(); ++at) {
        if (jobs_[at].get() != &job) continue;
        if (at == front_) {
            jobs_[front_++].reset();
        } else {
            jobs_.erase(jobs_.begin() + static_cast<std::ptrdiff_t>(at));
        }
        return true;
    }
    return false;
}

std::shared_ptr<Job> Prefetcher::ScanQueue::firstLocal() const {
    for (std::size_t at = front_; at < jobs_.size(); ++at) {
        if (jobs_[at]->local) return jobs_[at];
    }
    return nullptr;
}

Prefetcher::Prefetcher(const ExtractionSettings& settings, LinkOptions& options,
                       std::function<bool(int, std::string&)> entryAhead)
    : settings_(settings),
      services_(settings.services),
      options_(options),
      entryAhead_(std::move(entryAhead)) {
    if (settings.rules == LinkRules::Browser)
        browserAttributes_ = BrowserAttributes(settings, options);
    if (!services_.download) services_.download = DownloadDocument;
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    lookahead_ = std::max({cores * 64, settings_.downloadsInFlight * 2, 256});
    // Room for the entry at its turn and the lookahead after it, twice over.
    std::size_t slots = 1;
    while (slots < 2 * static_cast<std::size_t>(lookahead_ + 1)) slots *= 2;
    jobs_.resize(slots);
    startWorkers(scanners_, settings_.scanWorkerCount(), &Prefetcher::scanWork);
}

Prefetcher::~Prefetcher() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (auto& job : jobs_) {
            if (job) job->cancel = true;
        }
        for (auto& job : taken_) job->cancel = true;
    }
    scanReady_.notify_all();
    downloadReady_.notify_all();
    for (std::thread& worker : scanners_) worker.join();
    for (std::thread& worker : downloaders_) worker.join();
    for (auto& job : jobs_) {
        if (job) removeTempFile(*job);
    }
    for (auto& job : taken_) removeTempFile(*job);
    // The run's reads are over: no folder stays held open by this thread.
    ForgetDocumentFolder();
}

// Called with the mutex held.
std::shared_ptr<Job> Prefetcher::findJob(int position) {
    std::shared_ptr<Job>& slot = slotOf(position);
    if (slot && slot->position == position) return slot;
    return nullptr;
}

// Called with the mutex held.
void Prefetcher::holdJob(const std::shared_ptr<Job>& job) {
    std::shared_ptr<Job>& slot = slotOf(job->position);
    if (slot && slot != job) retire(slot);
    slot = job;
}

// Called with the mutex held.
void Prefetcher::dropJob(int position) {
    std::shared_ptr<Job>& slot = slotOf(position);
    if (slot && slot->position == position) slot.reset();
}

std::shared_ptr<Job> Prefetcher::take(int position, const std::string& entry,
                                      const std::function<void()>& tick) {
    std::unique_lock lock(mutex_);
    std::shared_ptr<Job> job = findJob(position);
    if (job && job->entry != entry) {
        retire(job);
        dropJob(position);
        job.reset();
    }
    if (needsTopUp(position)) {
        lock.unlock();
        queueAhead(position);
        lock.lock();
    }
    for (;;) {
        if (!job) {
            turnText_.assign(entry);
            job = makeJob(position, turnText_);
            holdJob(job);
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
        dropJob(position);
        job.reset();
    }
    dropJob(position);
    taken_.push_back(job);
    return job;
}

void Prefetcher::release(Job& job) {
    removeTempFile(job);
    returnRows(job);
    std::lock_guard lock(mutex_);
    auto it = std::find_if(taken_.begin(), taken_.end(),
                           [&](const auto& taken) { return taken.get() == &job; });
    if (it == taken_.end()) return;
    if (released_.size() < static_cast<size_t>(lookahead_)) released_.push_back(std::move(*it));
    taken_.erase(it);
}

// Keeps the entries after `position` queued, topping the queues up in
// batches so the workers are not woken for every entry.
bool Prefetcher::needsTopUp(int position) const { return nextAhead_ - position <= lookahead_ / 2; }

// Queues the entries known after `position`, up to the lookahead; an entry
// not known yet (past the end, not read yet, or failing) is looked for again
// at the next turn.
void Prefetcher::queueAhead(int position) {
    const int first = std::max(nextAhead_, position + 1);
    const int last = position + lookahead_;
    std::size_t count = 0;
    for (int p = first; p <= last; ++p, ++count) {
        if (count == aheadTexts_.size()) aheadTexts_.emplace_back();
        if (!entryAhead_(p, aheadTexts_[count])) break;
    }
    if (count == 0) return;
    nextAhead_ = first + static_cast<int>(count);
    std::lock_guard lock(mutex_);
    for (std::size_t k = 0; k < count; ++k) {
        std::shared_ptr<Job> job = makeJob(first + static_cast<int>(k), aheadTexts_[k]);
        holdJob(job);
        enqueue(job, /*first=*/false, /*wake=*/false);
    }
    // One wake-up for the batch.
    scanReady_.notify_all();
    downloadReady_.notify_all();
}

// Called with the mutex held.
void Prefetcher::enqueue(const std::shared_ptr<Job>& job, bool first, bool wake) {
    if (job->local) {
        scanQueue_.push(job);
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
// it, else by that thread when it is done (called with the mutex held). A
// downloaded document waiting in the scan queue has been started, yet no
// thread has it once it is taken out of the queue.
void Prefetcher::retire(const std::shared_ptr<Job>& job) {
    job->cancel = true;
    const std::size_t dequeued =
        static_cast<std::size_t>(scanQueue_.remove(*job)) +
        std::erase_if(downloadQueue_, [&](const auto& queued) { return queued == job; });
    if (job->done || !job->started || dequeued > 0) {
        removeTempFile(*job);
        returnRows(*job);
    }
}

// Called with the mutex held. The job's text is `entry`'s, which gets the
// memory of the text the job had.
std::shared_ptr<Job> Prefetcher::makeJob(int position, std::string& entry) {
    std::shared_ptr<Job> job;
    while (!job && !released_.empty()) {
        // Whoever else held it (a worker) let it go under the mutex.
        if (released_.back().use_count() == 1) {
            job = std::move(released_.back());
            job->recycle();
        }
        released_.pop_back();
    }
    if (!job) job = std::make_shared<Job>();
    job->position = position;
    job->local = IsLocalEntry(entry);
    job->entry.swap(entry);
    if (entry.capacity() > kKeptTextBytes) std::string().swap(entry);
    const bool fixed = options_.fixed();
    job->collectHref = !fixed || options_.href();
    job->collectSrc = !fixed || options_.src();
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
        turnNeedsWorker_ = !job.local && !job.started;
        if (std::shared_ptr<Job> later = scanQueue_.firstLocal()) {
            doItself(*later, lock, tick);
            continue;
        }
        waitedFor_ = &job;
        jobDone_.wait_for(lock, settings_.yieldBudget);
        waitedFor_ = nullptr;
        lock.unlock();
        try {
            tick();
        } catch (...) {
            turnNeedsWorker_ = false;
            lock.lock();
            throw;
        }
        lock.lock();
    }
    turnNeedsWorker_ = false;
}

// The run thread prepares a job no worker has taken.
void Prefetcher::doItself(Job& job, std::unique_lock<std::mutex>& lock,
                          const std::function<void()>& tick) {
    if (job.local) {
        scanQueue_.remove(job);
    } else {
        std::erase_if(downloadQueue_, [&](const auto& queued) { return queued.get() == &job; });
    }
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

}  // namespace vlmk
