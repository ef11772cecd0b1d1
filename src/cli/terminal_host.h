// The run's host for a terminal: rows to standard output or result files,
// messages and error reports to standard error naming their entry, and a
// progress line when standard error is a terminal ("[120/4000] ENTRY", or
// "[120/?] ENTRY" while the entries are still being read).
//
// What became of each entry comes from the run's typed notice
// (RunObserver::entryFinished), never from the texts of its messages: it
// decides failed() and the progress line's count of failures.
//
// The rows of standard output may carry their document (--with-source), be
// JSON objects (--json, with an object for each entry not read), be printed
// once each (--unique, by the link alone). Under the browser rules a row is
// the URL a browser follows, and a link that does not resolve gives a JSON
// object only.
//
// Thread rules: the run calls it on its own thread, as host.h says. Writes of
// rows throw OutputError (output.h), which abandons the run; messages
// that cannot be written are dropped.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/arguments.h"
#include "cli/output.h"
#include "cli/row_set.h"
#include "engine/run_host.h"

namespace vlmk {

struct CliStreams;

class TerminalHost : public RowSink,
                     public Reporter,
                     public MessageBox,
                     public PointerMode,
                     public EventLoop,
                     public LinkOptions,
                     public RunObserver {
public:
    // `options` and `streams` must outlive the host. Opens the result files
    // of -o and --csv; throws vlmk::Failure ("PATH: reason") when one cannot
    // be opened.
    TerminalHost(const Options& options, const CliStreams& streams);

    // True when an entry failed (not found, or an error report) or an error
    // report came outside any entry.
    bool failed() const { return failed_; }
    // Reports an entry that is not read at all (entry_names.h): its message
    // names it, and --json gives its object; the run counts as failed.
    // Throws OutputError.
    void refuse(const std::string& entry, const std::string& description);
    // Flushes every output and puts result files in place; the
    // comma-delimited line gets its line end. Throws OutputError.
    void finish();
    // Writes out the rows of standard output found so far (result files stay
    // as they are until finish). Throws OutputError.
    void flushRows();
    // Shows `line` (a whole message with its line feed) outside any entry,
    // after the rows found so far.
    void note(const std::string& line) { message(line); }

    // The run's host, taking its entries from `entries` (which must outlive
    // the run).
    Host host(EntrySource& entries) {
        return Host{.inputs = entries,
                    .results = *this,
                    .reporter = *this,
                    .messages = *this,
                    .pointer = *this,
                    .events = *this,
                    .options = *this,
                    .observer = this,
                    .entries = &entries};
    }

    // RowSink
    void append(std::string_view row) override;
    // Plain rows that end in a line feed, to standard output alone (not a
    // terminal): a document's rows at once.
    bool takesLines() const override;
    void appendLines(std::string_view lines) override;
    void appendLink(RowKind kind, std::string_view value, std::string_view row) override;
    void browserLink(const html::Link& link, std::optional<std::string_view> url) override;
    // A document of a WARC entry: --with-source and --json name it by its
    // address, and its JSON objects add "warc" (file and offset) and "date".
    void beginArchived(const ArchivedDocument& document) override;
    // Reporter: under --json, the report of a WARC's damage is an object of
    // its own, "reason":"warc" with the offset in "warc".
    void report(const std::string& message) override;
    // MessageBox: a message within an entry names the entry. Outside any
    // entry only a message before the first one is shown ("No URLs added."):
    // after the last, the tool's exit says the run is over.
    void information(const std::string& text) override;
    // "URL not found" and why: "URL not found (HTTP 404)".
    void urlNotFound(const DownloadFailure& why) override;
    // PointerMode
    int mode() const override { return mode_; }
    void setMode(int mode) override { mode_ = mode; }
    // EventLoop: only the progress line needs the turns.
    void yield() override;
    // LinkOptions
    bool href() const override { return options_.href; }
    bool src() const override { return options_.src; }
    bool fixed() const override { return true; }
    // RunObserver
    void entryStarted(int position, int count, const std::string& text) override;
    void entryFinished(int position, EntryOutcome outcome, const std::string& description) override;
    void warcDamage(std::uint64_t offset) override;

private:
    void putRow(RowKind kind, std::string_view value, std::string_view link);
    void putLine();
    void putJsonLine();
    void message(const std::string& text);
    void clearProgress();
    void writeError(std::string_view text);

    const Options& options_;
    const CliStreams& streams_;
    std::unique_ptr<Output> rows_;
    std::unique_ptr<ResultFileOutput> text_;
    std::unique_ptr<ResultFileOutput> csv_;
    std::string_view rowEnd_;
    RowSet seen_;  // --unique
    // The entry's document as --with-source and --json name it: the path of
    // a local document, the normalised address of a web one (for --json
    // already a JSON string).
    std::string document_;
    // The entry's own name, as document_ names it.
    std::string entryDocument_;
    // For --json, what the objects of a WARC's document add:
    // ,"warc":{"file":...,"offset":...},"date":...
    std::string archived_;
    // The entry's error reports, and those of them that were a WARC's
    // damage, given as objects of their own.
    int reports_ = 0;
    int damageReports_ = 0;
    std::optional<std::uint64_t> damageOffset_;
    std::string line_;
    bool failed_ = false;
    int failures_ = 0;
    int mode_ = PointerMode::kDefault;
    bool inEntry_ = false;
    bool anyEntry_ = false;
    std::string entry_;
    // Why the entry's download failed, for its JSON object.
    DownloadFailure failure_;
    int position_ = 0;
    int total_ = 0;  // -1: not known yet
    const bool progress_;
    bool progressShown_ = false;
    std::chrono::steady_clock::time_point lastProgress_{};
};

}  // namespace vlmk
