// Which job is prepared when, by whom, and how the run takes it at its turn.
#include "engine/prefetcher.h"

#include "engine/browser_pass.h"

#include <algorithm>
#include <string_view>

#include "engine/entry_kind.h"

namespace vlmk {

Prefetcher::Prefetcher(const ExtractionSettings& settings, LinkOptions& options,
                       std::function<std::optional<std::string>(int)> entryAhead)
    : settings_(settings),
      services_(settings.services),
      options_(options),
      entryAhead_(std::move(entryAhead)) {
    if (settings.rules == LinkRules::Browser) browserAttributes_ = BrowserAttributes(settings, options);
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
    const int last = position + lookahead_;
    std::vector<std::string> texts;
    const int first = std::max(nextAhead_, position + 1);
    for (int p = first; p <= last; ++p) {
        std::optional<std::string> text = entryAhead_(p);
        if (!text) break;
        texts.push_back(std::move(*text));
        nextAhead_ = p + 1;
    }
    if (texts.empty()) return;
    std::lock_guard lock(mutex_);
    for (std::string& text : texts) {
        const int p = first + static_cast<int>(&text - texts.data());
        std::shared_ptr<Job> job = makeJob(p, std::move(text));
        jobs_[p] = job;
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
// it, else by that thread when it is done (called with the mutex held). A
// downloaded document waiting in the scan queue has been started, yet no
// thread has it once it is taken out of the queue.
void Prefetcher::retire(const std::shared_ptr<Job>& job) {
    job->cancel = true;
    const std::size_t dequeued =
        std::erase_if(scanQueue_, [&](const auto& item) { return item.second == job; }) +
        std::erase_if(downloadQueue_, [&](const auto& queued) { return queued == job; });
    if (job->done || !job->started || dequeued > 0) {
        removeTempFile(*job);
        returnRows(*job);
    }
}

// Called with the mutex held.
std::shared_ptr<Job> Prefetcher::makeJob(int position, std::string entry) {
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
    job->entry = std::move(entry);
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
        auto it = scanQueue_.lower_bound(std::pair(job.position, std::uint64_t{0}));
        while (it != scanQueue_.end() && it->first.first == job.position) {
            it = it->second.get() == &job ? scanQueue_.erase(it) : std::next(it);
        }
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
