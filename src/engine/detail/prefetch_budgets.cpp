// The prefetcher's budgets: the bytes of rows held ahead, and the bytes on
// disk of the run's temporary files.
#include <chrono>
#include <thread>

#include "engine/detail/prefetcher.h"
#include "platform/tempfile.h"

namespace vlmk {
namespace {

// Bytes of rows of documents scanned ahead and not yet delivered, at most.
constexpr std::int64_t kRowBytesAhead = 256ll << 20;

}  // namespace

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
                // Every worker may be held by a paused download ahead: this
                // one is done again at its turn.
                if (turnNeedsWorker_) job.cancel = true;
                return false;
            }
            // A file no thread is writing any more is removed here; one still
            // being written is removed by its worker once it sees the cancel.
            auto giveUpFile = [&](Job& other) {
                other.cancel = true;
                if (!other.done || other.tempPath.empty()) return false;
                DeleteTempFile(other.tempPath);
                other.tempPath.clear();
                diskUsed_ -= other.diskBytes;
                other.diskBytes = 0;
                return true;
            };
            Job* furthest = nullptr;
            bool pending = false;
            for (auto& other : jobs_) {
                if (!other || other.get() == &job || other->diskBytes == 0) continue;
                if (!other->cancel) {
                    if (furthest == nullptr || other->position > furthest->position)
                        furthest = other.get();
                } else if (!giveUpFile(*other)) {
                    pending = true;
                }
            }
            if (furthest != nullptr) {
                giveUpFile(*furthest);
                continue;
            }
            if (!pending) {
                // Nothing ahead holds room: the document alone is larger than
                // the bound, and is read as a one-at-a-time run reads it.
                diskUsed_ += bytes;
                job.diskBytes += bytes;
                return true;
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
