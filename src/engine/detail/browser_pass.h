// Reading a document under the browser rules: every link of the collected
// attributes in document order, as html::DocumentLinks finds and resolves
// it, each handed to the row sink with its URL (RowSink::browserLink), or
// only its URL.
//
// The document's address is the one its links resolve against: where a web
// document finally came from, after redirects, or the file: URL of a local
// one (FileAddress).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/detail/document_reader.h"
#include "engine/detail/job.h"
#include "engine/extraction.h"
#include "engine/scanner.h"
#include "html/document_links.h"

namespace vlmk {

// The file: URL of a local document's path as the browser writes it: a
// relative path taken from the working folder; "%", ";", "#", "?" and "\",
// bytes above 0x7F (so a name that is no UTF-8 keeps its bytes), and what
// an address's path may not hold percent-encoded; "." and ".." segments
// gone.
std::string FileAddress(std::string_view path);

// The URL a job's links resolve against: where its download finally came
// from (its address when the download did not say), or the local
// document's file: URL.
std::string DocumentUrl(const Job& job);

// The attributes a run under the browser rules collects: href and src as
// the link-type options ask, and the settings' others.
std::vector<std::string> BrowserAttributes(const ExtractionSettings& settings,
                                           const LinkOptions& options);

class BrowserPass : private BlockWatcher, private html::ResolvedLinkSink {
public:
    // `attributes`: the names (lower case) whose values are links.
    explicit BrowserPass(std::vector<std::string> attributes);
    ~BrowserPass() override;

    const std::vector<std::string>& attributes() const { return attributes_; }
    // Links carry the line of their value (on by default).
    void keepLines(bool keep) {
        linesKept_ = keep;
        links_.keepLines(keep);
    }
    // Links reach the sink through browserLink with all they hold (the
    // default), or, off, only the URLs of those that resolve, through append.
    void keepValues(bool keep) { keepValues_ = keep; }
    // A long local document read again once its base is known is read in
    // parts of this many bytes at once, by two threads (part_reader.h),
    // when it has two parts or more.
    void partSize(std::int64_t bytes) { partSize_ = bytes; }
    // How many parts of the last document read came from the second
    // thread.
    int partsTaken() const { return partsTaken_; }
    // A file that is a WARC is not read: read() ends with Archive (see
    // ReadDocument).
    void recogniseArchives(bool on) { archives_ = on; }

    // Reads the document at `path` (see ReadDocument, whose failures and
    // limits it shares) into `sink`: `address` is the URL its links resolve
    // against, `contentType` its HTTP Content-Type value (empty: none). A
    // document is read again from its start when its base must be found
    // first (html/document_links.h); `beforeRows` runs once.
    ReadResult read(const std::string& path, std::string_view address, std::string_view contentType,
                    RowSink& sink, std::int64_t aheadLimit, const std::function<void()>& beforeRows,
                    const std::function<void()>& tick);

    // Reads a document held whole in memory, as read() reads a file.
    void readBytes(std::string_view body, std::string_view address, std::string_view contentType,
                   RowSink& sink);

private:
    std::optional<ReadResult> readInParts(const std::string& path,
                                          const std::function<void()>& beforeRows,
                                          const std::function<void()>& tick);
    void block(std::string_view bytes) override;
    void link(const html::Link& link, std::optional<std::string_view> url) override;

    std::vector<std::string> attributes_;
    html::DocumentLinks links_;
    BlockScanner scanner_;
    RowSink* sink_ = nullptr;
    bool keepValues_ = true;
    bool linesKept_ = true;
    std::int64_t partSize_;
    int partsTaken_ = 0;
    bool archives_ = false;
};

}  // namespace vlmk
