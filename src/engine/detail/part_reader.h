// A long local document read by two threads at once under the browser
// rules. The document is cut into parts of about kPartSize bytes, each
// beginning just past a ">": the calling thread reads the even parts and a
// PartReader the odd ones, ahead, into rows of their own. Reaching the start
// of an odd part, the caller takes its rows in place of reading it when its
// own reading is at rest there (html::DocumentLinks::atRest), as a reader
// begun at that point is, and the part's reading was at rest at its end;
// else it reads the part itself. Either way the rows are those of one
// reading from the start.
//
// At most one finished part waits for the caller, and one more is read:
// memory stays within their rows and a block each, whatever the document's
// size.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/detail/row_buffer.h"
#include "html/document_links.h"
#include "platform/document_file.h"

namespace vlmk {

// The usual size of a part.
inline constexpr std::int64_t kPartSize = std::int64_t{4} << 20;

// Where part `index` of the document in `file`, cut in parts of `partSize`
// bytes, begins: 0 for the first; for another, just past the first ">" at
// or after index * partSize, or -1 when none comes within the next 64 KiB
// (or `partSize` bytes, if fewer) or the document ends there (the part is
// then read with the one before it). Throws vlmk::Failure when a read
// fails.
std::int64_t PartStart(DocumentFile& file, std::int64_t index, std::int64_t partSize);

// One odd part, as the PartReader read it.
struct Part {
    std::int64_t begin = -1;
    // Where the next part begins, or where the document ended.
    std::int64_t end = -1;
    // Line breaks in it (0 without lines).
    std::uint64_t lines = 0;
    // Read through, and its rows stand for the part: its reading was at
    // rest at its end, or it ends the document.
    bool usable = false;
    // It ends the document.
    bool last = false;
    RowBuffer rows;
};

class PartReader : private html::ResolvedLinkSink {
public:
    // Starts reading the odd parts of `partSize` bytes of the document in
    // `file`, `size` bytes long, that `whole` reads (streaming: its base
    // known). `keepLines`, `keepValues`: as the rows of BrowserPass. `file`
    // must outlive this.
    PartReader(DocumentFile& file, std::int64_t size, std::int64_t partSize,
               const html::DocumentLinks& whole, const std::vector<std::string>& attributes,
               bool keepLines, bool keepValues);
    // Stops the reading, waiting for it.
    ~PartReader() override;
    PartReader(const PartReader&) = delete;
    PartReader& operator=(const PartReader&) = delete;

    // Part `index` (odd, each in turn), when it is read; `tick` runs while
    // it is waited for. Null once the document has no such part.
    std::unique_ptr<Part> take(std::int64_t index, const std::function<void()>& tick);

private:
    void run();
    void readPart(std::int64_t index, Part& part);
    void link(const html::Link& link, std::optional<std::string_view> url) override;

    DocumentFile& file_;
    const std::int64_t size_;
    const std::int64_t partSize_;
    const bool keepValues_;
    // The state each part's reading starts from, and that reading.
    html::DocumentLinks start_;
    html::DocumentLinks links_;
    Part* current_ = nullptr;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::pair<std::int64_t, std::unique_ptr<Part>>> ready_;
    bool done_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace vlmk
