#include "cli/cli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <climits>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "engine/address_list.h"
#include "engine/extraction.h"
#include "platform/tempfile.h"

namespace vlmk {
namespace {

constexpr std::string_view kProgram = "vellumark-cli";
constexpr std::string_view kUsage =
    "usage: vellumark-cli [--href|--no-href] [--src|--no-src] [-l FILE] [-j N]\n"
    "                     [--timeout SECONDS] [-o FILE] [--csv FILE] [-0] [ENTRY...]\n"
    "\n"
    "Prints the links of every ENTRY (a local file or a web address), one per line.\n"
    "  --href, --no-href   collect href values (default on)\n"
    "  --src, --no-src     collect src values (default off)\n"
    "  -l FILE             read entries from FILE, one per line (- for standard input)\n"
    "  -j N                downloads in flight (default 4)\n"
    "  --timeout SECONDS   a download that stalls this long fails (default 60)\n"
    "  -o FILE             write the results text file (CR LF line ends) instead\n"
    "  --csv FILE          write the comma-delimited results file instead\n"
    "  -0                  end each row with a NUL byte instead of a line feed\n";

// Results could not be written: the run is abandoned. Deliberately not a
// std::exception, so no step of the run takes it for a document's failure.
// EPIPE means the reader went away, which ends the tool quietly.
struct OutputError {
    int errorNumber;
};

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw OutputError{errno};
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Buffered output to one descriptor, written in large blocks.
class Output {
public:
    explicit Output(int fd) : fd_(fd) { buffer_.reserve(kBlock + 4096); }
    virtual ~Output() = default;
    void put(std::string_view bytes) {
        buffer_.append(bytes);
        if (buffer_.size() >= kBlock) flush();
    }
    void flush() {
        writeAll(fd_, buffer_);
        buffer_.clear();
    }
    // Flushes; a result file is completed under its own name.
    virtual void finish() { flush(); }

protected:
    int fd_;

private:
    static constexpr std::size_t kBlock = 1u << 20;
    std::string buffer_;
};

// A result file, written under a temporary name beside it and put in place
// only when complete, so an existing file (perhaps one of the documents
// being read) is never lost to a run that fails or is interrupted.
class ResultFile : public Output {
public:
    explicit ResultFile(const std::string& path) : Output(-1), path_(path) {
        std::size_t slash = path.rfind('/');
        // The folder with its final "/".
        temp_ = slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
        temp_ += ".vellumark-XXXXXX";
        fd_ = mkostemp(temp_.data(), O_CLOEXEC);
        if (fd_ < 0) throw Failure(path + ": " + std::strerror(errno));
        TrackTempFile(temp_);
        // Permissions as a newly created file would get them.
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd_, 0666 & ~mask);
    }
    ~ResultFile() override {
        if (fd_ >= 0) {
            ::close(fd_);
            ::unlink(temp_.c_str());
            ForgetTempFile(temp_);
        }
    }
    void finish() override {
        flush();
        int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 || ::rename(temp_.c_str(), path_.c_str()) != 0) {
            int error = errno;
            ::unlink(temp_.c_str());
            ForgetTempFile(temp_);
            throw OutputError{error};
        }
        ForgetTempFile(temp_);
    }

private:
    std::string path_;
    std::string temp_;
};

struct Options {
    bool href = true;
    bool src = false;
    int jobs = 4;
    long timeout = 60;
    std::optional<std::string> textFile;
    std::optional<std::string> csvFile;
    bool nulEnds = false;
    std::vector<std::string> entries;
};

struct UsageError {
    std::string message;
    bool help = false;  // asked for: the usage text goes to standard output
};

// At most `limit` characters of `text` for a terminal line: control
// characters become "?", and no UTF-8 character is cut.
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

// Messages that cannot be shown are not worth ending the run for.
void writeMessage(int fd, std::string_view text) {
    try {
        writeAll(fd, text);
    } catch (const OutputError&) {
    }
}

std::string readAllFrom(int fd) {
    std::string bytes;
    char block[65536];
    for (;;) {
        ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw systemFailure(errno);
        }
        if (n == 0) return bytes;
        bytes.append(block, static_cast<std::size_t>(n));
    }
}

// The entries of an -l list; an empty entry names no document and is
// skipped.
void addListEntries(const std::string& file, int input, std::vector<std::string>& entries) {
    std::string bytes;
    if (file == "-") {
        bytes = readAllFrom(input);
    } else {
        int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) throw Failure(file + ": " + std::strerror(errno));
        struct stat info;
        if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
            ::close(fd);
            throw Failure(file + ": " + std::strerror(EISDIR));
        }
        // Blocking reads from here on (a FIFO list is read to its end).
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        try {
            bytes = readAllFrom(fd);
        } catch (...) {
            ::close(fd);
            throw;
        }
        ::close(fd);
    }
    for (std::string& entry : SplitListLines(bytes)) {
        if (!entry.empty()) entries.push_back(std::move(entry));
    }
}

// `name` joined to the current folder, without its leading "./".
std::string absoluteName(const std::string& folder, std::string_view name) {
    while (name.starts_with("./")) {
        name.remove_prefix(2);
        while (name.starts_with('/')) name.remove_prefix(1);
    }
    std::string path = folder;
    if (path.back() != '/') path.push_back('/');
    if (name != ".") path.append(name);
    return path;
}

// Names of existing paths among the entries given as arguments become
// absolute paths, as a file dialog returns them, so a relative file name
// never turns into a web address. Thousands of names are looked up on all
// cores.
void resolveArgumentEntries(std::vector<std::string>& entries,
                            const std::vector<std::size_t>& arguments) {
    std::vector<std::size_t> relative;
    for (std::size_t i : arguments) {
        if (entries[i].front() != '/') relative.push_back(i);
    }
    if (relative.empty()) return;
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer) == nullptr) return;
    const std::string folder = buffer;
    std::vector<char> exists(relative.size(), 0);
    auto check = [&](std::size_t from, std::size_t to) {
        struct stat info;
        for (std::size_t k = from; k < to; ++k) {
            exists[k] = lstat(entries[relative[k]].c_str(), &info) == 0;
        }
    };
    const std::size_t threads =
        relative.size() < 1024 ? 1 : std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> helpers;
    const std::size_t share = (relative.size() + threads - 1) / threads;
    for (std::size_t t = 1; t < threads; ++t) {
        std::size_t from = std::min(relative.size(), t * share);
        std::size_t to = std::min(relative.size(), from + share);
        try {
            helpers.emplace_back(check, from, to);
        } catch (const std::system_error&) {
            check(from, to);
        }
    }
    check(0, std::min(relative.size(), share));
    for (std::thread& helper : helpers) helper.join();
    for (std::size_t k = 0; k < relative.size(); ++k) {
        if (exists[k]) entries[relative[k]] = absoluteName(folder, entries[relative[k]]);
    }
}

long parseNumber(std::string_view option, std::string_view text, long low, long high) {
    long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        throw UsageError{std::string(option) + ": invalid number '" + std::string(text) + "'"};
    }
    return value;
}

Options parseArguments(const std::vector<std::string>& arguments, int input) {
    Options options;
    std::vector<std::size_t> fromArguments;  // entries given as arguments
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument.size() < 2 || argument.front() != '-') {
            // An empty entry names no document.
            if (!argument.empty()) {
                fromArguments.push_back(options.entries.size());
                options.entries.push_back(argument);
            }
            continue;
        }
        std::string name = argument;
        std::optional<std::string> inlineValue;
        if (argument.starts_with("--")) {
            std::size_t eq = argument.find('=');
            if (eq != std::string::npos) {
                name = argument.substr(0, eq);
                inlineValue = argument.substr(eq + 1);
            }
        } else if (argument.size() > 2 && (argument[1] == 'l' || argument[1] == 'j' ||
                                           argument[1] == 'o')) {
            name = argument.substr(0, 2);
            inlineValue = argument.substr(2);
        }
        auto value = [&]() -> std::string {
            if (inlineValue) return *inlineValue;
            if (i + 1 >= arguments.size()) throw UsageError{name + " needs a value"};
            return arguments[++i];
        };
        auto flag = [&] {
            if (inlineValue) throw UsageError{name + " takes no value"};
        };
        if (name == "--") {
            flag();
            optionsEnded = true;
        } else if (name == "--href") {
            flag();
            options.href = true;
        } else if (name == "--no-href") {
            flag();
            options.href = false;
        } else if (name == "--src") {
            flag();
            options.src = true;
        } else if (name == "--no-src") {
            flag();
            options.src = false;
        } else if (name == "-0") {
            flag();
            options.nulEnds = true;
        } else if (name == "-l") {
            std::string file = value();
            try {
                addListEntries(file, input, options.entries);
            } catch (const Failure& failure) {
                throw UsageError{std::string("cannot read list ") + failure.what()};
            }
        } else if (name == "-j") {
            options.jobs = static_cast<int>(parseNumber(name, value(), 1, 256));
        } else if (name == "--timeout") {
            options.timeout = parseNumber(name, value(), 1, 86400);
        } else if (name == "-o") {
            options.textFile = value();
        } else if (name == "--csv") {
            options.csvFile = value();
        } else if (name == "-h" || name == "--help") {
            throw UsageError{{}, /*help=*/true};
        } else {
            throw UsageError{"unknown option " + name};
        }
    }
    resolveArgumentEntries(options.entries, fromArguments);
    return options;
}

// Everything the run talks to, for a terminal.
class CommandLineHost : public InputList,
                        public RowSink,
                        public Reporter,
                        public MessageBox,
                        public PointerMode,
                        public EventLoop,
                        public LinkOptions,
                        public RunObserver {
public:
    CommandLineHost(const Options& options, const CliStreams& streams)
        : options_(options), streams_(streams), progress_(isatty(streams.error) == 1) {
        if (options.textFile || options.csvFile) {
            if (options.textFile) text_ = std::make_unique<ResultFile>(*options.textFile);
            if (options.csvFile) csv_ = std::make_unique<ResultFile>(*options.csvFile);
        } else {
            rows_ = std::make_unique<Output>(streams.output);
        }
        rowEnd_ = options.nulEnds ? std::string_view("\0", 1) : std::string_view("\n");
    }

    bool failed() const { return failed_; }

    // Flushes every output; the comma-delimited line gets its line end.
    void finish() {
        clearProgress();
        if (rows_) rows_->finish();
        if (text_) text_->finish();
        if (csv_) {
            csv_->put("\r\n");
            csv_->finish();
        }
    }

    // InputList
    int count() const override { return static_cast<int>(options_.entries.size()); }
    std::string textAt(int position) const override {
        if (position < 1 || position > count()) throw Failure("Subscript out of range");
        return options_.entries[static_cast<std::size_t>(position - 1)];
    }

    // RowSink
    void append(std::string_view row) override {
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

    // Reporter
    void report(const std::string& message) override {
        failed_ = true;
        message_(std::string(kProgram) + ": error while reading " + entry_ + ":\n" +
                 displayText(message) + "\n");
    }

    // MessageBox
    void information(const std::string& text) override {
        if (text == "Done.") return;
        if (text == "URL not found") failed_ = true;
        std::string line = std::string(kProgram) + ": ";
        if (!entry_.empty()) line += entry_ + ": ";
        message_(line + text + "\n");
    }

    // PointerMode
    int mode() const override { return mode_; }
    void setMode(int mode) override { mode_ = mode; }

    // EventLoop: only the progress line needs the turns.
    void yield() override {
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
        line += "] ";
        line += printable(entry_, 60);
        writeError(line);
        progressShown_ = true;
    }

    // LinkOptions
    bool href() const override { return options_.href; }
    bool src() const override { return options_.src; }
    bool fixed() const override { return true; }

    // RunObserver
    void entryStarted(int position, int count, const std::string& text) override {
        position_ = position;
        total_ = count;
        entry_ = text;
    }

private:
    // Rows found so far go out first, so rows and messages keep their order
    // when both streams go to one place.
    void message_(const std::string& text) {
        clearProgress();
        if (rows_) rows_->flush();
        writeError(text);
    }
    void clearProgress() {
        if (progressShown_) writeError("\r\033[K");
        progressShown_ = false;
    }
    void writeError(std::string_view text) { writeMessage(streams_.error, text); }

    const Options& options_;
    const CliStreams& streams_;
    std::unique_ptr<Output> rows_;
    std::unique_ptr<Output> text_;
    std::unique_ptr<Output> csv_;
    std::string_view rowEnd_;
    bool failed_ = false;
    int mode_ = PointerMode::kDefault;
    std::string entry_;
    int position_ = 0;
    int total_ = 0;
    const bool progress_;
    bool progressShown_ = false;
    std::chrono::steady_clock::time_point lastProgress_{};
};

}  // namespace

int RunCommandLine(const std::vector<std::string>& arguments, const CliStreams& streams) {
    Options options;
    try {
        options = parseArguments(arguments, streams.input);
        if (options.entries.empty() && arguments.empty()) throw UsageError{};
    } catch (const UsageError& error) {
        if (error.help) {
            writeMessage(streams.output, kUsage);
            return 0;
        }
        std::string text;
        if (!error.message.empty()) text = std::string(kProgram) + ": " + error.message + "\n";
        writeMessage(streams.error, text + std::string(kUsage));
        return 2;
    }

    std::optional<CommandLineHost> host;
    try {
        host.emplace(options, streams);
    } catch (const Failure& failure) {
        writeMessage(streams.error, std::string(kProgram) + ": cannot write " + failure.what() + "\n");
        return 2;
    }

    ExtractionSettings settings;
    settings.downloadsInFlight = options.jobs;
    settings.download.stallSeconds = options.timeout;
    try {
        Extraction extraction(Host{*host, *host, *host, *host, *host, *host, *host, &*host},
                              settings);
        extraction.PushButton7_Click();
        host->finish();
    } catch (const OutputError& error) {
        if (error.errorNumber == EPIPE) return 0;
        std::string text = std::string(kProgram) + ": cannot write results: " +
                           std::strerror(error.errorNumber) + "\n";
        (void)::write(streams.error, text.data(), text.size());
        return 1;
    }
    return host->failed() ? 1 : 0;
}

}  // namespace vlmk
