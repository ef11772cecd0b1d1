// The output never depends on how many downloads are in flight: pages that
// answer after different delays (a slow first page, earlier pages slower
// than later ones), a failing page and local files between them give the
// same bytes with -j 1, 4 and 16, as one document at a time would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <sstream>

#include "cli/cli.h"
#include "cli/terminal_host.h"
#include "cli_run.h"
#include "engine/detail/list_entries.h"
#include "engine/extraction.h"
#include "support/test_support.h"

namespace vlmk {
namespace {

using test::LoopbackServer;
using test::readFile;
using test::TempDir;
using test::writeFile;

using test::Outcome;

class DownloadsInFlight : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(dir.file("local.html"), "<a href='local'>");
        entries.push_back(server.url("/delay?ms=400&name=first.htm"));
        entries.push_back(server.url("/delay?ms=800&name=old.htm"));
        for (int i = 3; i <= 10; ++i) {
            // Each answers sooner than the one before it.
            entries.push_back(server.url("/delay?ms=" + std::to_string((11 - i) * 30) + "&name=p" +
                                         std::to_string(i) + ".htm"));
        }
        entries.insert(entries.begin() + 5, dir.file("local.html"));
        // A run of files of one folder, read relative to it.
        for (int i = 0; i < 4; ++i) {
            locals.push_back(dir.file("more" + std::to_string(i) + ".html"));
            writeFile(locals.back(), "<a href='more'>");
        }
        entries.insert(entries.begin() + 6, locals.begin(), locals.end());
        entries.insert(entries.begin() + 8, server.url("/status/404?.htm"));
        entries.push_back(server.url("/page/last.htm"));
    }

    struct Streams {
        explicit Streams(const TempDir& io)
            : out(open(io.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)),
              err(open(io.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {}
        ~Streams() {
            close(out);
            close(err);
        }
        int out;
        int err;
    };

    Outcome run(int jobs) {
        std::vector<std::string> arguments{"-j", std::to_string(jobs), "--src"};
        arguments.insert(arguments.end(), entries.begin(), entries.end());
        return test::runWindowRules(arguments, io);
    }

    // Rows that are the address of a web entry, in order.
    std::vector<std::string> addressRows(const std::string& out) const {
        std::vector<std::string> found;
        std::istringstream rows(out);
        for (std::string row; std::getline(rows, row);) {
            if (std::find(entries.begin(), entries.end(), row) != entries.end())
                found.push_back(row);
        }
        return found;
    }

    LoopbackServer server;
    TempDir dir;
    TempDir io;
    std::vector<std::string> entries;
    std::vector<std::string> locals;
};

TEST_F(DownloadsInFlight, TheSameBytesWhateverTheNumber) {
    const Outcome one = run(1);
    EXPECT_EQ(one.status, 1);  // the 404 page
    std::vector<std::string> expected = entries;
    std::erase(expected, dir.file("local.html"));
    for (const std::string& local : locals) std::erase(expected, local);
    std::erase(expected, server.url("/status/404?.htm"));
    EXPECT_EQ(addressRows(one.out), expected);
    EXPECT_NE(one.out.find("\n/local/\n/more/\n/more/\n/more/\n/more/\n"), std::string::npos);
    EXPECT_EQ(one.err,
              "vellumark-cli: " + server.url("/status/404?.htm") + ": URL not found (HTTP 404)\n");
    for (int jobs : {4, 16}) {
        const Outcome many = run(jobs);
        EXPECT_EQ(many.status, one.status) << "-j " << jobs;
        EXPECT_EQ(many.out, one.out) << "-j " << jobs;
        EXPECT_EQ(many.err, one.err) << "-j " << jobs;
    }
}

// The window's list may change under a run (an entry dragged to another
// place): an entry changed while its download runs gives the rows of its new
// text, read at its turn.
class ChangingHost : public TerminalHost {
public:
    ChangingHost(const Options& options, const CliStreams& streams, test::VectorList& list,
                 std::string replacement)
        : TerminalHost(options, streams), changing_(list), replacement_(std::move(replacement)) {}

    void entryStarted(int position, int count, const std::string& text) override {
        if (position == 1) firstStarted_ = std::chrono::steady_clock::now();
        TerminalHost::entryStarted(position, count, text);
    }
    // The run turns the event loop while it waits for the first page; by
    // then the second is downloading when more than one download may run.
    void yield() override {
        TerminalHost::yield();
        if (changed_ || firstStarted_ == std::chrono::steady_clock::time_point{}) return;
        if (std::chrono::steady_clock::now() - firstStarted_ < std::chrono::milliseconds(250))
            return;
        changing_.texts[1] = replacement_;
        changed_ = true;
    }
    bool changed() const { return changed_; }

private:
    test::VectorList& changing_;
    std::string replacement_;
    std::chrono::steady_clock::time_point firstStarted_{};
    bool changed_ = false;
};

TEST_F(DownloadsInFlight, AnEntryChangedWhileItsDownloadRuns) {
    const std::string replacement = server.url("/delay?ms=50&name=new.htm");
    std::string first;
    for (int jobs : {1, 4, 16}) {
        Options options;
        options.src = true;
        test::VectorList list;
        list.texts = entries;
        ListEntries listed(list);
        bool changed = false;
        {
            Streams streams(io);
            CliStreams cliStreams{0, streams.out, streams.err};
            ChangingHost host(options, cliStreams, list, replacement);
            ExtractionSettings settings;
            settings.downloadsInFlight = jobs;
            Extraction extraction(host.host(listed), settings);
            extraction.run();
            host.finish();
            changed = host.changed();
        }
        ASSERT_TRUE(changed) << "-j " << jobs;
        const std::string out = readFile(io.file("out"));
        EXPECT_EQ(out.find("old.htm"), std::string::npos) << "-j " << jobs;
        EXPECT_NE(out.find(replacement + "\n" + server.url("/new.htm-1.htm\n")), std::string::npos)
            << "-j " << jobs;
        if (first.empty()) {
            first = out;
        } else {
            EXPECT_EQ(out, first) << "-j " << jobs;
        }
    }
}

}  // namespace
}  // namespace vlmk
