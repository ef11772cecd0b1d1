#include "engine/detail/browser_pass.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "engine/detail/part_reader.h"
#include "platform/document_file.h"
#include "platform/failure.h"
#include "url/url.h"

namespace vlmk {
namespace {

// Thrown from a block to stop a read that is to start over.
struct ReadAgain {};

// The working folder, "" when it cannot be told.
std::string workingFolder() {
    std::string folder(PATH_MAX, '\0');
    while (getcwd(folder.data(), folder.size()) == nullptr) {
        if (errno != ERANGE) return {};
        folder.resize(folder.size() * 2);
    }
    folder.resize(folder.find('\0'));
    return folder;
}

}  // namespace

std::string FileAddress(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text = "file://";
    if (!path.starts_with('/')) {
        text += workingFolder();
        text += '/';
    }
    for (unsigned char c : path) {
        if (c >= 0x80 || c < 0x20 || c == 0x7F || c == '%' || c == ';' || c == '#' || c == '?' ||
            c == '\\') {
            text.push_back('%');
            text.push_back(kHex[c >> 4]);
            text.push_back(kHex[c & 15]);
        } else {
            text.push_back(static_cast<char>(c));
        }
    }
    // The parser encodes the rest as an address's path is, and drops "."
    // and ".." segments.
    url::Parser parser;
    url::Url address;
    if (!parser.parse(text, nullptr, address)) return text;
    return address.href();
}

std::string DocumentUrl(const Job& job) {
    if (job.local) return FileAddress(job.entry);
    return job.fetchedFrom.empty() ? job.addresses.documentAddress : job.fetchedFrom;
}

std::vector<std::string> BrowserAttributes(const ExtractionSettings& settings,
                                           const LinkOptions& options) {
    std::vector<std::string> names;
    if (options.href()) names.emplace_back("href");
    if (options.src()) names.emplace_back("src");
    for (const std::string& name : settings.attributes) {
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}

BrowserPass::BrowserPass(std::vector<std::string> attributes)
    : attributes_(std::move(attributes)),
      links_(*this, attributes_),
      scanner_(""),
      partSize_(kPartSize) {}

BrowserPass::~BrowserPass() = default;

ReadResult BrowserPass::read(const std::string& path, std::string_view address,
                             std::string_view contentType, RowSink& sink, std::int64_t aheadLimit,
                             const std::function<void()>& beforeRows,
                             const std::function<void()>& tick) {
    sink_ = &sink;
    partsTaken_ = 0;
    links_.begin(address, contentType);
    bool rowsBegun = false;
    auto once = [&] {
        if (rowsBegun) return;
        rowsBegun = true;
        if (beforeRows) beforeRows();
    };
    for (;;) {
        ReadResult result;
        std::optional<ReadResult> inParts;
        // A long document read once more, its base known, is read in parts
        // at once.
        if (aheadLimit < 0 && links_.streaming()) inParts = readInParts(path, once, tick);
        if (inParts) {
            result = *inParts;
        } else {
            scanner_.restart("");
            scanner_.watchBlocks(this);
            try {
                result = ReadDocument(path, scanner_, aheadLimit, once, tick, archives_);
            } catch (const ReadAgain&) {
                continue;
            }
        }
        if (result.end == ReadResult::End::Failed) {
            // A read that broke off gives the links of what was read, when
            // they need no other read.
            if (result.step == kReadStep) links_.finish();
            return result;
        }
        if (result.end != ReadResult::End::Read || links_.finish()) return result;
    }
}

void BrowserPass::readBytes(std::string_view body, std::string_view address,
                            std::string_view contentType, RowSink& sink) {
    sink_ = &sink;
    partsTaken_ = 0;
    links_.begin(address, contentType);
    for (;;) {
        bool again = false;
        for (std::size_t at = 0; at < body.size() && !again; at += BlockScanner::kBlockSize) {
            again = !links_.feed(body.substr(at, BlockScanner::kBlockSize));
        }
        if (!again && links_.finish()) return;
    }
}

// Reads the document at `path`, its base known, in parts (part_reader.h),
// when it is a regular file of two parts or more; nothing when it is not
// (it is then read as any other).
std::optional<ReadResult> BrowserPass::readInParts(const std::string& path,
                                                   const std::function<void()>& beforeRows,
                                                   const std::function<void()>& tick) {
    std::optional<DocumentFile> file;
    std::int64_t size = 0;
    try {
        file.emplace(path);
        size = file->examine();
    } catch (const Failure&) {
        return std::nullopt;
    }
    if (size < 2 * partSize_ || size > kMaxDocumentLength) return std::nullopt;
    PartReader parts(*file, size, partSize_, links_, attributes_, linesKept_, keepValues_);
    if (beforeRows) beforeRows();
    std::vector<char> block(BlockScanner::kBlockSize);
    std::int64_t at = 0;
    // The next odd part, and where it begins (-1: not yet known, or read
    // here with the part before it).
    std::int64_t next = 1;
    std::int64_t nextStart = -1;
    bool nextKnown = false;
    try {
        for (;;) {
            if (!nextKnown && next * partSize_ < size) {
                nextStart = PartStart(*file, next, partSize_);
                nextKnown = true;
            }
            // This read stops where the next part begins, or where the one
            // after it would begin.
            std::size_t want = block.size();
            if (nextKnown) {
                const std::int64_t stop = nextStart >= 0 ? nextStart : (next + 1) * partSize_;
                want =
                    static_cast<std::size_t>(std::min(stop - at, static_cast<std::int64_t>(want)));
            }
            const std::size_t got = want == 0 ? 0 : file->readAt(block.data(), want, at);
            if (got == 0 && want != 0) break;
            if (at + static_cast<std::int64_t>(got) > kMaxDocumentLength) {
                return ReadFailed(kReadStep, systemFailure(EFBIG));
            }
            // Streaming, the links never ask for another read.
            if (got > 0) links_.feed(std::string_view(block.data(), got));
            at += static_cast<std::int64_t>(got);
            if (tick) tick();
            if (!nextKnown || (nextStart >= 0 && at < nextStart)) continue;
            if (nextStart < 0 && at < (next + 1) * partSize_) continue;
            // At the next odd part, or past where it would have begun.
            std::unique_ptr<Part> part = parts.take(next, tick);
            if (part && part->usable && part->begin == at && at == nextStart && links_.atRest()) {
                part->rows.deliver(*sink_, tick, linesKept_ ? links_.line() - 1 : 0);
                links_.skip(static_cast<std::uint64_t>(part->end - part->begin), part->lines);
                at = part->end;
                ++partsTaken_;
                if (part->last) break;
            }
            next += 2;
            nextStart = -1;
            nextKnown = false;
        }
    } catch (const Failure& failure) {
        return ReadFailed(kReadStep, failure);
    }
    return ReadResult{};
}

void BrowserPass::block(std::string_view bytes) {
    if (!links_.feed(bytes)) throw ReadAgain{};
}

void BrowserPass::link(const html::Link& link, std::optional<std::string_view> url) {
    if (keepValues_) {
        sink_->browserLink(link, url);
    } else if (url) {
        sink_->append(*url);
    }
}

}  // namespace vlmk
