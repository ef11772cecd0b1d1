/*
 * Reads the odd parts of a long document on a thread of its own, ahead of a caller that reads the
 * even ones. For each index, readPart finds the part's bounds with PartStart, restarts links_ from
 * the state start_ captured, and feeds its bytes block by block; link() puts every link that
 * reading reports into the rows of the part being read. Finished parts go into ready_ under
 * mutex_, and take() hands them to the caller in index order. The destructor sets stop_ and joins
 * the thread.
 */
#include "engine/detail/part_reader.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>

#include "engine/scanner.h"
#include "platform/failure.h"

namespace vlmk {
namespace {

// How far past a part's nominal start its first ">" is looked for.
constexpr std::size_t kStartSearch = 64u << 10;

}  // namespace

std::int64_t PartStart(DocumentFile& file, std::int64_t index, std::int64_t partSize) {
    if (index == 0) return 0;
    const std::int64_t from = index * partSize;
    // The search covers 64 KiB, or the whole part when the part is smaller.
    std::string bytes(std::min(kStartSearch, static_cast<std::size_t>(partSize)), '\0');
    const std::size_t got = file.readAt(bytes.data(), bytes.size(), from);
    const std::size_t found = std::string_view(bytes.data(), got).find('>');
    if (found == std::string_view::npos) return -1;
    // Example: with 4 MiB parts, part 1 starts its search at 4194304; a ">" at offset 10 of the
    // bytes read makes it begin at 4194315.
    const std::int64_t start = from + static_cast<std::int64_t>(found) + 1;
    // A ">" that ends the document starts no part.
    return start - from < static_cast<std::int64_t>(got) ? start : -1;
}

PartReader::PartReader(DocumentFile& file, std::int64_t size, std::int64_t partSize,
                       const html::DocumentLinks& whole, const std::vector<std::string>& attributes,
                       bool keepLines, bool keepValues)
    : file_(file),
      size_(size),
      partSize_(partSize),
      keepValues_(keepValues),
      start_(*this, attributes),
      links_(*this, attributes) {
    start_.keepLines(keepLines);
    links_.keepLines(keepLines);
    start_.beginPart(whole);
    // The thread starts last, once start_ holds the state of the whole reading, because run() uses
    // that state at once.
    thread_ = std::thread([this] { run(); });
}

PartReader::~PartReader() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so run() cannot miss it between testing its wait predicate and
        // going to sleep.
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

std::unique_ptr<Part> PartReader::take(std::int64_t index, const std::function<void()>& tick) {
    std::unique_lock lock(mutex_);
    for (;;) {
        while (!ready_.empty() && ready_.front().first < index) ready_.pop_front();
        if (!ready_.empty() && ready_.front().first == index) {
            std::unique_ptr<Part> part = std::move(ready_.front().second);
            ready_.pop_front();
            lock.unlock();
            // ready_ may now be empty, which is the condition run() waits for before it reads
            // another part.
            changed_.notify_all();
            return part;
        }
        // When a later part is waiting, or the reading is over, part index will never come.
        if (done_ || (!ready_.empty() && ready_.front().first > index)) return nullptr;
        // Waking every 20 ms lets tick run, with the lock released so run() is not held up
        // meanwhile.
        if (changed_.wait_for(lock, std::chrono::milliseconds(20)) == std::cv_status::timeout &&
            tick) {
            lock.unlock();
            tick();
            lock.lock();
        }
    }
}

void PartReader::run() {
    for (std::int64_t index = 1; index * partSize_ < size_; index += 2) {
        {
            // One part waits for the caller at most.
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stop_ || ready_.empty(); });
            if (stop_) break;
        }
        auto part = std::make_unique<Part>();
        try {
            readPart(index, *part);
        } catch (const std::exception&) {
            // The caller reads the part itself, and meets the failure there.
            part->usable = false;
        }
        // From here on, links reported by the reader no longer land in the part that is about to
        // be handed over.
        current_ = nullptr;
        std::lock_guard lock(mutex_);
        if (stop_) break;
        ready_.emplace_back(index, std::move(part));
        changed_.notify_all();
    }
    std::lock_guard lock(mutex_);
    done_ = true;
    changed_.notify_all();
}

void PartReader::readPart(std::int64_t index, Part& part) {
    part.begin = PartStart(file_, index, partSize_);
    if (part.begin < 0) return;
    // Example: with 4 MiB parts in a 6 MiB document, part 1 is last, since 2 × 4 MiB ≥ 6 MiB.
    part.last = (index + 1) * partSize_ >= size_;
    const std::int64_t end = part.last ? -1 : PartStart(file_, index + 1, partSize_);
    if (!part.last && end < 0) return;
    // Each part starts from the state the whole reading had at its start, as a reader begun at
    // that point would.
    links_.beginPart(start_);
    current_ = &part;
    std::vector<char> block(BlockScanner::kBlockSize);
    std::int64_t at = part.begin;
    while (end < 0 || at < end) {
        if (stop_) return;
        std::size_t want = block.size();
        if (end >= 0) {
            want = static_cast<std::size_t>(std::min(end - at, static_cast<std::int64_t>(want)));
        }
        const std::size_t got = file_.readAt(block.data(), want, at);
        if (got == 0) break;
        links_.feed(std::string_view(block.data(), got));
        at += static_cast<std::int64_t>(got);
    }
    part.end = at;
    if (part.last) {
        part.usable = true;
    } else {
        // A short read, or a reading not at rest at the next part's start, leaves the part
        // unusable, so the caller reads it itself.
        part.usable = at == end && links_.atRest();
    }
    const std::uint64_t line = links_.line();
    // A line number of 5 gives 4 line breaks.
    part.lines = line > 0 ? line - 1 : 0;
}

void PartReader::link(const html::Link& link, std::optional<std::string_view> url) {
    // current_ is null between parts, so links reported outside a part's reading are dropped.
    if (current_ == nullptr) return;
    // Without keepValues, a link that has no resolved url adds no row.
    if (keepValues_) {
        current_->rows.browserLink(link, url);
    } else if (url) {
        current_->rows.append(*url);
    }
}

}  // namespace vlmk
