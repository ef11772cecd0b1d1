#include "cli/terminal_host.h"

#include <unistd.h>

#include "cli/cli.h"
#include "cli/json_lines.h"
#include "engine/entry_kind.h"
#include "html/links.h"

namespace vlmk {
namespace {

constexpr std::string_view kProgram = "vellumark-cli: ";

// "URL not found", with why in brackets when it is known.
std::string NotFoundText(const DownloadFailure& why) {
    std::string text = "URL not found";
    if (!why.text.empty()) text += " (" + why.text + ")";
    return text;
}

}  // namespace

TerminalHost::TerminalHost(const Options& options, const CliStreams& streams)
    : options_(options), streams_(streams), progress_(isatty(streams.error) == 1) {
    if (options.textFile || options.csvFile) {
        if (options.textFile) text_ = std::make_unique<ResultFileOutput>(*options.textFile);
        if (options.csvFile) csv_ = std::make_unique<ResultFileOutput>(*options.csvFile);
    } else {
        rows_ = std::make_unique<Output>(streams.output);
    }
    rowEnd_ = options.nulEnds ? std::string_view("\0", 1) : std::string_view("\n");
}

void TerminalHost::finish() {
    clearProgress();
    if (rows_) rows_->finish();
    if (text_) text_->finish();
    if (csv_) {
        csv_->put("\r\n");
        csv_->finish();
    }
}

void TerminalHost::refuse(const std::string& entry, const std::string& description) {
    failed_ = true;
    ++failures_;
    message(std::string(kProgram) + entry + ": " + description + "\n");
    if (!options_.json) return;
    line_.clear();
    AppendJsonFailure(line_, JsonString(entry), EntryOutcome::Failed, description);
    line_ += rowEnd_;
    rows_->put(line_);
}

void TerminalHost::flushRows() {
    if (rows_) rows_->flush();
}

void TerminalHost::append(std::string_view row) {
    if (options_.withSource || options_.json || options_.unique) {
        putRow(RowKind::Href, row, row);
        return;
    }
    if (rows_) rows_->put(row, rowEnd_);
    if (text_) text_->put(row, "\r\n");
    if (csv_) csv_->put(row, ",");
}

bool TerminalHost::takesLines() const {
    return !options_.withSource && !options_.json && !options_.unique && rows_ && !text_ && !csv_ &&
           rowEnd_ == "\n" && !rows_->terminal();
}

void TerminalHost::appendLines(std::string_view lines) { rows_->put(lines); }

void TerminalHost::appendLink(RowKind kind, std::string_view value, std::string_view row) {
    if (!options_.withSource && !options_.json && !options_.unique) {
        append(row);
        return;
    }
    putRow(kind, value, row);
}

void TerminalHost::browserLink(const html::Link& link, std::optional<std::string_view> url) {
    if (!options_.json) {
        if (url) appendLink(RowKind::Href, link.value, *url);
        return;
    }
    // A link that does not resolve is no row to be unique by.
    if (options_.unique && url && !seen_.insert(*url)) return;
    line_.clear();
    AppendJsonLink(line_, document_, link, url);
    putJsonLine();
}

void TerminalHost::beginArchived(const ArchivedDocument& document) {
    if (!options_.withSource && !options_.json) return;
    if (!options_.json) {
        document_ = document.address;
        return;
    }
    document_ = JsonString(document.address);
    archived_.clear();
    AppendJsonArchived(archived_, entryDocument_, document.offset, document.date);
}

// A row of standard output in the form the options ask for.
void TerminalHost::putRow(RowKind kind, std::string_view value, std::string_view link) {
    if (options_.unique && !seen_.insert(link)) return;
    line_.clear();
    if (options_.json && options_.rules == LinkRules::Browser) {
        // The document's own row, in the objects of the browser rules.
        html::Link row;
        row.kind = "document";
        row.value = value;
        AppendJsonLink(line_, document_, row, link);
    } else if (options_.json) {
        AppendJsonRow(line_, document_, kind, value, link);
    } else {
        if (options_.withSource) {
            line_ += document_;
            line_ += '\t';
        }
        line_ += link;
        putLine();
        return;
    }
    putJsonLine();
}

// A JSON object, with what a WARC's document adds.
void TerminalHost::putJsonLine() {
    if (!archived_.empty()) {
        line_.pop_back();
        line_ += archived_;
        line_ += '}';
    }
    putLine();
}

void TerminalHost::putLine() {
    line_ += rowEnd_;
    rows_->put(line_);
}

void TerminalHost::report(const std::string& text) {
    // An entry's failure counts when the run says what became of the entry.
    if (!inEntry_) failed_ = true;
    std::string line(kProgram);
    line += inEntry_ ? "error while reading " + entry_ + ":\n" : std::string("error:\n");
    message(line + displayText(text) + "\n");
    if (inEntry_) ++reports_;
    if (!damageOffset_) return;
    const std::uint64_t offset = *damageOffset_;
    damageOffset_.reset();
    if (!options_.json || !inEntry_) return;
    ++damageReports_;
    // The report's first line is the failure's description.
    line_.clear();
    AppendJsonWarcDamage(line_, entryDocument_, offset, text.substr(0, text.find('\r')));
    line_ += rowEnd_;
    rows_->put(line_);
}

void TerminalHost::warcDamage(std::uint64_t offset) { damageOffset_ = offset; }

void TerminalHost::urlNotFound(const DownloadFailure& why) {
    failure_ = why;
    information(NotFoundText(why));
}

void TerminalHost::information(const std::string& text) {
    if (inEntry_) {
        message(std::string(kProgram) + entry_ + ": " + text + "\n");
    } else if (!anyEntry_) {
        message(std::string(kProgram) + text + "\n");
    }
}

void TerminalHost::yield() {
    if (!progress_) return;
    auto now = std::chrono::steady_clock::now();
    if (now - lastProgress_ < std::chrono::milliseconds(100)) return;
    lastProgress_ = now;
    clearProgress();
    if (rows_) rows_->flush();  // rows on the same terminal are not glued to the line
    std::string line = "[";
    line += std::to_string(position_);
    line += '/';
    line += total_ < 0 ? std::string("?") : std::to_string(total_);
    if (failures_ > 0) {
        line += ", ";
        line += std::to_string(failures_);
        line += " failed";
    }
    line += "] ";
    line += TerminalLine(entry_, 60);
    writeError(line);
    progressShown_ = true;
}

void TerminalHost::entryStarted(int position, int count, const std::string& text) {
    position_ = position;
    total_ = count;
    failure_ = {};
    entry_ = text;
    inEntry_ = true;
    anyEntry_ = true;
    archived_.clear();
    reports_ = 0;
    damageReports_ = 0;
    if (options_.withSource || options_.json) {
        std::string name = text;
        if (!IsLocalEntry(text)) {
            DocumentAddresses addresses;
            NormalizeAddress(text, addresses, options_.rules == LinkRules::Browser);
            name = addresses.documentAddress;
        }
        // A path is printed as it is, so a script can open it; JSON strings
        // must be UTF-8.
        document_ = options_.json ? JsonString(name) : name;
        entryDocument_ = document_;
    }
}

void TerminalHost::entryFinished(int, EntryOutcome outcome, const std::string& description) {
    inEntry_ = false;
    archived_.clear();
    if (outcome != EntryOutcome::Read) {
        failed_ = true;
        ++failures_;
        // A WARC whose every report was of damage has said so in objects.
        const bool told = damageReports_ > 0 && damageReports_ == reports_;
        if (options_.json && !told) {
            line_.clear();
            const bool notFound = outcome == EntryOutcome::NotFound;
            AppendJsonFailure(line_, entryDocument_, outcome,
                              notFound ? NotFoundText(failure_) : description, failure_);
            line_ += rowEnd_;
            rows_->put(line_);
        }
    }
}

// Rows found so far go out first, so rows and messages keep their order when
// both streams go to one place.
void TerminalHost::message(const std::string& text) {
    clearProgress();
    if (rows_) rows_->flush();
    if (!progress_) {
        writeError(text);
        return;
    }
    std::string shown;
    AppendForTerminal(shown, text);
    writeError(shown);
}

void TerminalHost::clearProgress() {
    if (progressShown_) writeError("\r\033[K");
    progressShown_ = false;
}

void TerminalHost::writeError(std::string_view text) {
    try {
        writeAll(streams_.error, text);
    } catch (const OutputError&) {
        // Messages that cannot be shown are not worth ending the run for.
    }
}

}  // namespace vlmk
