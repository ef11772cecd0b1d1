/*
 * These tests drive a TerminalHost through scripted run events and check what reaches standard
 * error, standard output or a pseudo-terminal. play replays an Event list in order. Pty supplies a
 * raw terminal end and collects every byte written to it. Each host lives in an inner scope or
 * lambda, so it is destroyed before its descriptors are closed and read back, and anything it
 * writes on teardown is captured.
 */
#include "cli/terminal_host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "cli/cli.h"
#include "support/test_support.h"

namespace vlmk {
namespace {

using test::readFile;
using test::TempDir;

// What the run tells the host, step by step.
struct Event {
    // kind picks the host call. position is used only by Start and Finish. text is the entry name,
    // message, report or finish reason. outcome matters only for Finish and defaults to Read.
    enum Kind { Start, Message, Report, Finish, Yield } kind;
    int position = 0;
    std::string text = {};
    EntryOutcome outcome = EntryOutcome::Read;
};

void play(TerminalHost& host, const std::vector<Event>& events) {
    for (const Event& event : events) {
        switch (event.kind) {
            case Event::Start:
                // The total is always 2, so a progress line drawn from replayed events reads
                // "[n/2...]".
                host.entryStarted(event.position, 2, event.text);
                break;
            case Event::Message:
                host.information(event.text);
                break;
            case Event::Report:
                host.report(event.text);
                break;
            case Event::Finish:
                // The finish text is passed as the reason, but the failure tests below show that
                // only outcome decides host.failed().
                host.entryFinished(event.position, event.outcome, event.text);
                break;
            case Event::Yield:
                host.yield();
                break;
        }
    }
}

// A pseudo-terminal in raw mode (line feeds stay line feeds): the host
// writes to terminal(); shown() closes that end and gives all it received.
class Pty {
public:
    Pty() {
        // O_NOCTTY keeps the test process from taking this terminal as its controlling terminal.
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        // On any failure the constructor stops early and leaves the unopened descriptors at -1;
        // tests must check ready() before use.
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        terminal_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios raw{};
        if (terminal_ < 0 || tcgetattr(terminal_, &raw) != 0) return;
        // Raw mode turns off output processing, so "\n" is not rewritten to "\r\n"; the expected
        // strings in the terminal tests depend on this.
        cfmakeraw(&raw);
        tcsetattr(terminal_, TCSANOW, &raw);
    }
    ~Pty() {
        if (terminal_ >= 0) close(terminal_);
        if (master_ >= 0) close(master_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    // isatty is checked as well, because the host's terminal behaviour is what these tests
    // exercise.
    bool ready() const { return master_ >= 0 && terminal_ >= 0 && isatty(terminal_) == 1; }
    int terminal() const { return terminal_; }
    std::string shown() {
        // Closing the terminal end lets read on the master end stop once the buffered bytes are
        // drained; with it still open, the loop would block.
        close(terminal_);
        terminal_ = -1;
        std::string received;
        char block[256];
        for (ssize_t n; (n = read(master_, block, sizeof block)) > 0;) received.append(block, n);
        return received;
    }

private:
    // -1 marks a descriptor that is not open; the destructor and ready() both rely on that.
    int master_ = -1;
    int terminal_ = -1;
};

// The exit status comes from what the run says became of each entry, never
// from the texts of the messages.
TEST(TerminalHost, OutcomesDecideFailureAndMessagesNameTheirEntry) {
    struct Case {
        const char* name;
        std::vector<Event> events;
        bool failed;
        std::string err;
    };
    // Each case pairs events with the expected failure flag and the exact error stream. The second
    // case shows that a message seen while an entry is open is prefixed with that entry's name.
    const Case cases[] = {
        {"every entry read; the closing notice is not printed",
         {{Event::Start, 1, "a"},
          {Event::Finish, 1},
          {Event::Start, 2, "b"},
          {Event::Finish, 2},
          {Event::Message, 0, "Done."}},
         false,
         ""},
        {"a message that reads like a failure does not fail the entry",
         {{Event::Start, 1, "a"}, {Event::Message, 0, "URL not found"}, {Event::Finish, 1}},
         false,
         "vellumark-cli: a: URL not found\n"},
        {"an entry not found",
         {{Event::Start, 1, "a"},
          {Event::Message, 0, "Lost."},
          {Event::Finish, 1, "Lost.", EntryOutcome::NotFound},
          {Event::Start, 2, "b"},
          {Event::Finish, 2}},
         true,
         "vellumark-cli: a: Lost.\n"},
        {"an entry with an error report",
         {{Event::Start, 1, "a"},
          {Event::Report, 0, "Bad\r\nin X at line 122\r\rmail"},
          {Event::Finish, 1, "Bad", EntryOutcome::Failed}},
         true,
         "vellumark-cli: error while reading a:\nBad\nin X at line 122\n\nmail\n"},
        {"an error report outside any entry",
         {{Event::Report, 0, "Bad"}},
         true,
         "vellumark-cli: error:\nBad\n"},
        {"a message before any entry",
         {{Event::Message, 0, "No URLs added."}},
         false,
         "vellumark-cli: No URLs added.\n"},
    };
    TempDir io;
    for (const Case& c : cases) {
        // O_TRUNC gives each case an empty error file.
        int err = open(io.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        Options options;
        // The third descriptor receives the host's messages, as the error-file checks show.
        CliStreams streams{0, 1, err};
        {
            TerminalHost host(options, streams);
            play(host, c.events);
            // failed() is read before the host is destroyed, while it is still valid.
            EXPECT_EQ(host.failed(), c.failed) << c.name;
        }
        close(err);
        EXPECT_EQ(readFile(io.file("err")), c.err) << c.name;
    }
}

// A failed download's reason, on standard error and in JSON; the name not
// resolved is told by the run, never looked up here.
TEST(TerminalHost, ADownloadsReasonIsNamedAndCoded) {
    struct Case {
        DownloadReason reason;
        long status;
        const char* text;
        std::string said;
        std::string coded;
    };
    // A reason of None with empty text gives the bare "URL not found" and the JSON reason
    // "protocol". The other cases append their text in parentheses.
    const Case cases[] = {
        {DownloadReason::Dns, 0, "name not resolved", "URL not found (name not resolved)",
         "\"reason\":\"dns\""},
        {DownloadReason::HttpStatus, 410, "HTTP 410", "URL not found (HTTP 410)",
         "\"reason\":\"http-status\",\"http_status\":410"},
        {DownloadReason::Tls, 0, "certificate not trusted",
         "URL not found (certificate not trusted)", "\"reason\":\"tls\""},
        {DownloadReason::None, 0, "", "URL not found", "\"reason\":\"protocol\""},
    };
    TempDir io;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        const int out =
            open(io.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int err =
            open(io.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        Options options;
        // With json set, a JSON object per entry goes to the output descriptor while the message
        // still goes to standard error.
        options.json = true;
        CliStreams streams{0, out, err};
        {
            TerminalHost host(options, streams);
            host.entryStarted(1, 1, "http://h.test/a.htm");
            host.urlNotFound(DownloadFailure{c.reason, c.status, c.text});
            host.entryFinished(1, EntryOutcome::NotFound, "URL not found");
            host.finish();
        }
        close(out);
        close(err);
        EXPECT_EQ(readFile(io.file("err")), "vellumark-cli: http://h.test/a.htm: " + c.said + "\n");
        EXPECT_EQ(readFile(io.file("out")),
                  "{\"document\":\"http://h.test/a.htm\",\"status\":\"not-found\"," + c.coded +
                      ",\"error\":\"" + c.said + "\"}\n");
    }
}

TEST(TerminalHost, TheProgressLineCountsFailedEntries) {
    Pty pty;
    ASSERT_TRUE(pty.ready());
    TempDir io;
    int out = open(io.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Options options;
    CliStreams streams{0, out, pty.terminal()};
    {
        TerminalHost host(options, streams);
        // The first entry ends NotFound, so the line counts "1 failed". The second name holds a
        // tab, a UTF-8 encoded C1 CSI and a lone 0x9B byte. Each of these becomes a single "?", so
        // "sec\tond" shows as "sec?ond".
        play(host, {{Event::Start, 1, "first"},
                    {Event::Finish, 1, "URL not found", EntryOutcome::NotFound},
                    {Event::Start, 2,
                     "sec\tond\xC2\x9B"
                     "1m\x9B"
                     "2J"},
                    {Event::Yield}});
        host.finish();
    }
    close(out);
    // The line, then its removal when the run ends.
    // No control character of the name reaches the line, C1 ones (CSI in
    // UTF-8, or a stray byte) included.
    EXPECT_EQ(pty.shown(), "[2/2, 1 failed] sec?ond?1m?2J\r\033[K");
}

// Rows and messages that carry text from pages or names reach a terminal
// with their control characters shown as "?"; a file or pipe gets every byte.
TEST(TerminalHost, ATerminalIsShownNoControlCharacters) {
    // The row holds an ESC-started sequence ending in BEL, a UTF-8 C1 CSI, a tab and a UTF-8 "é".
    // On a terminal, ESC, BEL and the two-byte CSI each become one "?", while the tab and "é" pass
    // through in rows.
    const std::string row =
        "a\x1b]0;x\x07"
        "b\xC2\x9B"
        "c\td\xC3\xA9";
    const std::string expectedOnTerminal = "a?]0;x?b?c\td\xC3\xA9\nvellumark-cli: e?[2J: m?[31m\n";
    auto play = [&](int out, int err) {
        Options options;
        CliStreams streams{0, out, err};
        TerminalHost host(options, streams);
        host.entryStarted(1, 1, "e\x1b[2J");
        host.append(row);
        host.information("m\x1b[31m");
        host.entryFinished(1, EntryOutcome::Read, "");
        host.finish();
    };

    Pty pty;
    ASSERT_TRUE(pty.ready());
    // Output and error share one terminal here, so the row and the message appear interleaved in
    // call order. No yield is made, and no progress line appears.
    play(pty.terminal(), pty.terminal());
    EXPECT_EQ(pty.shown(), expectedOnTerminal);

    TempDir io;
    int out = open(io.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int err = open(io.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    play(out, err);
    close(out);
    close(err);
    // A plain file gets the row byte for byte, escapes included.
    EXPECT_EQ(readFile(io.file("out")), row + "\n");
    EXPECT_EQ(readFile(io.file("err")), "vellumark-cli: e\x1b[2J: m\x1b[31m\n");
}

// While the entries are still being read their number is not known: the
// progress line shows none.
TEST(TerminalHost, TheProgressLineShowsNoTotalWhileTheEntriesAreRead) {
    // A negative total means the count is unknown and is shown as "?". A known total such as 4000
    // is printed as given.
    for (const int total : {-1, 4000}) {
        Pty pty;
        ASSERT_TRUE(pty.ready());
        Options options;
        CliStreams streams{0, -1, pty.terminal()};
        {
            TerminalHost host(options, streams);
            host.entryStarted(120, total, "page");
            // The host is destroyed without finish(), and the expected text has no trailing
            // "\r\033[K", so the drawn line is left as written.
            host.yield();
        }
        EXPECT_EQ(pty.shown(), total < 0 ? "[120/?] page" : "[120/4000] page");
    }
}

}  // namespace
}  // namespace vlmk
