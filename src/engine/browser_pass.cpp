/*
 * Reads a document under the browser rules. BrowserPass passes each block the scanner reads to
 * links_; when links_ refuses a block, a ReadAgain exception unwinds ReadDocument and the document
 * is read again from its start. Found links come back through link() and go to the RowSink either
 * as browser links or as plain URL rows. FileAddress and DocumentUrl give the address the links
 * are resolved against, and BrowserAttributes picks the attribute names to follow.
 */
#include "engine/browser_pass.h"

#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <climits>

#include "url/url.h"

namespace vlmk {
namespace {

// Thrown from a block to stop a read that is to start over.
struct ReadAgain {};

// The working folder, "" when it cannot be told.
std::string workingFolder() {
    // Starts at PATH_MAX and doubles while getcwd reports ERANGE; any other error gives "".
    std::string folder(PATH_MAX, '\0');
    while (getcwd(folder.data(), folder.size()) == nullptr) {
        if (errno != ERANGE) return {};
        folder.resize(folder.size() * 2);
    }
    // Trims the buffer to the text getcwd wrote before its NUL.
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
    // When the parser refuses the text, the text is returned as built.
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
    // href and src come first, then the settings' names in order, each name only once.
    if (options.href()) names.emplace_back("href");
    if (options.src()) names.emplace_back("src");
    for (const std::string& name : settings.attributes) {
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}

BrowserPass::BrowserPass(std::vector<std::string> attributes)
    : attributes_(std::move(attributes)), links_(*this, attributes_), scanner_("") {}

BrowserPass::~BrowserPass() = default;

ReadResult BrowserPass::read(const std::string& path, std::string_view address,
                             std::string_view contentType, RowSink& sink, std::int64_t aheadLimit,
                             const std::function<void()>& beforeRows,
                             const std::function<void()>& tick) {
    sink_ = &sink;
    links_.begin(address, contentType);
    bool rowsBegun = false;
    // Each pass goes through ReadDocument again, so this keeps beforeRows to a single call across
    // every read of the document.
    auto once = [&] {
        if (rowsBegun) return;
        rowsBegun = true;
        if (beforeRows) beforeRows();
    };
    for (;;) {
        // Each pass starts the scanner afresh and registers this pass again as its block watcher.
        scanner_.restart("");
        scanner_.watchBlocks(this);
        ReadResult result;
        try {
            result = ReadDocument(path, scanner_, aheadLimit, once, tick);
        } catch (const ReadAgain&) {
            continue;
        }
        if (result.end == ReadResult::End::Failed) {
            // A read that broke off gives the links of what was read, when
            // they need no other read.
            if (result.step == kReadStep) links_.finish();
            return result;
        }
        // links_.finish() returning false asks for another read, and the loop starts over.
        if (result.end != ReadResult::End::Read || links_.finish()) return result;
    }
}

void BrowserPass::block(std::string_view bytes) {
    if (!links_.feed(bytes)) throw ReadAgain{};
}

void BrowserPass::link(const html::Link& link, std::optional<std::string_view> url) {
    // With keepValues_ every link goes to the sink; otherwise only links that resolved to a URL
    // become rows.
    if (keepValues_) {
        sink_->browserLink(link, url);
    } else if (url) {
        sink_->append(*url);
    }
}

}  // namespace vlmk
