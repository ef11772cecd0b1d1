#include "cli/terminal_host.h"

#include <unistd.h>

#include "cli/cli.h"

namespace vlmk {
namespace {

constexpr std::string_view kProgram = "vellumark-cli: ";

}  // namespace

std::string printable(const std::string& text, std::size_t limit) {
    std::string line;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        bool continuation = (byte & 0xC0) == 0x80;
        if (!continuation && ++characters > limit) break;
        line.push_back(byte < 0x20 || byte == 0x7F ? '?' : text[i]);
    }
    return line;
}

TerminalHost::TerminalHost(const Options& options, const CliStreams& streams)
    : options_(options), streams_(streams), progress_(isatty(streams.error) == 1) {
    if (options.textFile || options.csvFile) {
        if (options.textFile) text_ = std::make_unique<ResultFile>(*options.textFile);
        if (options.csvFile) csv_ = std::make_unique<ResultFile>(*options.csvFile);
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

int TerminalHost::count() const { return static_cast<int>(options_.entries.size()); }

std::string TerminalHost::textAt(int position) const {
    if (position < 1 || position > count()) throw Failure("Subscript out of range");
    return options_.entries[static_cast<std::size_t>(position - 1)];
}

void TerminalHost::append(std::string_view row) {
    if (rows_) {
        rows_->put(row);
        rows_->put(rowEnd_);
    }
    if (text_) {
        text_->put(row);
        text_->put("\r\n");
    }
    if (csv_) {
        csv_->put(row);
        csv_->put(",");
    }
}

void TerminalHost::report(const std::string& text) {
    // An entry's failure counts when the run says what became of the entry.
    if (!inEntry_) failed_ = true;
    std::string line(kProgram);
    line += inEntry_ ? "error while reading " + entry_ + ":\n" : std::string("error:\n");
    message(line + displayText(text) + "\n");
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
    line += std::to_string(total_);
    if (failures_ > 0) {
        line += ", ";
        line += std::to_string(failures_);
        line += " failed";
    }
    line += "] ";
    line += printable(entry_, 60);
    writeError(line);
    progressShown_ = true;
}

void TerminalHost::entryStarted(int position, int count, const std::string& text) {
    position_ = position;
    total_ = count;
    entry_ = text;
    inEntry_ = true;
    anyEntry_ = true;
}

void TerminalHost::entryFinished(int, EntryOutcome outcome, const std::string&) {
    inEntry_ = false;
    if (outcome != EntryOutcome::Read) {
        failed_ = true;
        ++failures_;
    }
}

// Rows found so far go out first, so rows and messages keep their order when
// both streams go to one place.
void TerminalHost::message(const std::string& text) {
    clearProgress();
    if (rows_) rows_->flush();
    writeError(text);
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
