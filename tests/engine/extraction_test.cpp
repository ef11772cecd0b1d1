/*
 * Drives whole Extraction runs against a FakeHost and checks what the host ends up with: the rows
 * received, the messages shown, the pointer modes set, the totals given and the observer notices.
 * Each test runs once for each run mode in run_modes.h, and those modes vary the scan-ahead limit
 * and the number of scan workers. Results must match in every mode. Documents are written into a
 * temporary folder. The web tests add a loopback server and point TEMP at a scratch folder that
 * must be empty after each run. Host hooks such as onRow and onYield change the list or the
 * options, or request a stop, in the middle of a run, to pin down when the run reads each entry
 * and option.
 */
#include "engine/extraction.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "engine/fake_host.h"
#include "engine/run_modes.h"
#include "support/test_support.h"

namespace vlmk {
namespace {

using test::FakeHost;
using test::getUrlsReport;
using test::TempDir;
using test::writeFile;
using Strings = std::vector<std::string>;

// Every test runs in each way a run reads its documents (run_modes.h).
class ExtractionTest : public ::testing::TestWithParam<test::RunMode> {
protected:
    // The scan-ahead limit and worker count come from the run mode under test; every other setting
    // keeps ExtractionSettings' defaults.
    ExtractionSettings settings() const {
        ExtractionSettings s;
        s.scanAheadLimit = GetParam().scanAheadLimit;
        s.scanWorkers = GetParam().scanWorkers;
        s.yieldBudget = std::chrono::microseconds(0);  // turn the event loop at every chance
        return s;
    }
    // A fresh Extraction on each call, so anything carried from one run to the next lives in the
    // host, e.g. rows appended after the earlier ones.
    void run() {
        Extraction extraction(host.host(), settings());
        extraction.run();
    }
    // Writes a document into the temporary folder and returns its full path, which is what an
    // entry holds for a local document.
    std::string page(const std::string& name, const std::string& body) {
        std::string path = dir.file(name);
        writeFile(path, body);
        return path;
    }

    TempDir dir;
    FakeHost host;
};

INSTANTIATE_TEST_SUITE_P(Modes, ExtractionTest, ::testing::ValuesIn(test::kRunModes),
                         test::runModeName);

// An empty list shows one message, adds no rows and never switches the pointer to busy.
TEST_P(ExtractionTest, AnEmptyListOnlySaysSo) {
    run();
    EXPECT_EQ(host.shown, Strings{"box:No URLs added."});
    EXPECT_TRUE(host.rows.empty());
    EXPECT_TRUE(host.pointerModes.empty());
}

TEST_P(ExtractionTest, RowsComeInEntryOrderHrefsBeforeSrcs) {
    host.srcOn = true;
    host.entries = {
        page("one.html", "<img src='c.gif'><a href='b.htm'>"),
        page("two.html", "<a HREF=\"x/\"><script src=\"s.js\"></script>"),
        page("one-again.html", "<img src='c.gif'><a href='b.htm'>"),
    };
    run();
    // As the expected rows show, a link ending in .htm is kept as it is, while others such as
    // c.gif end with a slash. A repeated document gives its rows again.
    EXPECT_EQ(host.rows, (Strings{"/b.htm", "/c.gif/", "/x/", "/s.js/", "/b.htm", "/c.gif/"}));
    EXPECT_EQ(host.shown, Strings{"box:Done."});
    // Busy once at the start, default once at the end, however many documents there are.
    EXPECT_EQ(host.pointerModes, (std::vector<int>{PointerMode::kBusy, PointerMode::kDefault}));
}

TEST_P(ExtractionTest, ASecondRunAppendsAfterTheFirst) {
    host.entries = {page("a.html", "href='a'")};
    run();
    run();
    EXPECT_EQ(host.rows, (Strings{"/a/", "/a/"}));
    EXPECT_EQ(host.shown, (Strings{"box:Done.", "box:Done."}));
}

TEST_P(ExtractionTest, AStartDuringARunIsIgnored) {
    host.entries = {page("a.html", "href='a' href='b'"), page("b.html", "href='c'")};
    Extraction extraction(host.host(), settings());
    int nested = 0;
    // Each of the first three yields calls run again while a run is under way; the rows show that
    // none of those calls reads anything.
    host.onYield = [&] {
        if (nested++ < 3) extraction.run();
    };
    extraction.run();
    EXPECT_EQ(host.rows, (Strings{"/a/", "/b/", "/c/"}));
    EXPECT_EQ(host.shown, Strings{"box:Done."});
    // Proves the run did yield, so the nested calls really happened.
    EXPECT_GT(nested, 0);
    EXPECT_FALSE(extraction.extracting());
}

TEST_P(ExtractionTest, DocumentsThatCannotBeReadGiveOneReportEach) {
    mkdir(dir.file("folder").c_str(), 0755);
    // A FIFO is reported as not a regular file; the empty document after it gives no rows and no
    // report.
    mkfifo(dir.file("fifo").c_str(), 0644);
    host.entries = {
        page("before.html", "href='a'"),
        dir.file("missing.html"),
        dir.file("folder"),
        dir.file("fifo"),
        page("empty.html", ""),
        page("after.html", "href='z'"),
    };
    run();
    EXPECT_EQ(host.rows, (Strings{"/a/", "/z/"}));
    EXPECT_EQ(host.shown, (Strings{
                              getUrlsReport("No such file or directory", 122),
                              getUrlsReport("Is a directory", 122),
                              getUrlsReport("Not a regular file", 122),
                              "box:Done.",
                          }));
}

TEST_P(ExtractionTest, EachPassReadsItsOptionWhenItStarts) {
    host.entries = {
        page("1.html", "src='s1' href='h1'"),
        page("2.html", "src='s2' href='h2' href='h2b'"),
        page("3.html", "src='s3' href='h3'"),
    };
    // Turned over during the href pass of the second document: that pass
    // goes on, its src pass runs, and the third document gets srcs only.
    host.onRow = [&](const std::string& row) {
        if (row == "/h2/") {
            host.hrefOn = false;
            host.srcOn = true;
        }
    };
    run();
    // s1 is missing because srcOn was off during the first document's src pass.
    EXPECT_EQ(host.rows, (Strings{"/h1/", "/h2/", "/h2b/", "/s2/", "/s3/"}));
}

// With hrefOn off and srcOn left off no row comes, yet the missing file still gives its report, so
// each entry is still opened.
TEST_P(ExtractionTest, BothOptionsOffStillReadsEveryDocument) {
    host.hrefOn = false;
    host.entries = {page("a.html", "href='a' src='b'"), dir.file("missing")};
    run();
    EXPECT_TRUE(host.rows.empty());
    EXPECT_EQ(host.shown, (Strings{getUrlsReport("No such file or directory", 122), "box:Done."}));
}

// Escape in the window: the entry at hand is finished, no later one starts,
// and the run ends as any other; the next run starts afresh.
TEST_P(ExtractionTest, AStopEndsTheRunAfterTheEntryAtHand) {
    host.entries = {page("a.html", "href='a1' href='a2'"), page("b.html", "href='b'"),
                    page("c.html", "href='c'")};
    Extraction extraction(host.host(), settings());
    extraction.requestStop();  // no run yet: nothing to stop
    host.onRow = [&](const std::string& row) {
        if (row == "/a1/") extraction.requestStop();
    };
    extraction.run();
    EXPECT_EQ(host.rows, (Strings{"/a1/", "/a2/"}));
    EXPECT_EQ(host.shown, Strings{"box:Done."});
    EXPECT_EQ(host.pointerModes, (std::vector<int>{PointerMode::kBusy, PointerMode::kDefault}));
    // Only the first entry is started and finished. Going by the other tests, the figures after @
    // count the rows and the messages the host has received so far.
    EXPECT_EQ(host.notices, (Strings{"start:1:" + host.entries[0], "finish:1:read:@2/0"}));
    EXPECT_FALSE(extraction.extracting());

    // The next run starts again from the first entry and appends all three documents' rows after
    // the first run's.
    host.onRow = nullptr;
    extraction.run();
    EXPECT_EQ(host.rows, (Strings{"/a1/", "/a2/", "/a1/", "/a2/", "/b/", "/c/"}));
    EXPECT_EQ(host.shown, (Strings{"box:Done.", "box:Done."}));
}

TEST_P(ExtractionTest, EntriesRemovedDuringARunEndItAtTheFirstMissingPosition) {
    host.entries = {page("a.html", "href='a'"), page("b.html", "href='b'"),
                    page("c.html", "href='c'"), page("d.html", "href='d'")};
    host.onRow = [&](const std::string& row) {
        // Dropping a and b at the first row leaves c and d at positions 1 and 2. The run, at
        // position 2 next, reads d, finds position 3 gone, and the host shows its out-of-range
        // report before Done.
        if (row == "/a/") host.entries.erase(host.entries.begin(), host.entries.begin() + 2);
    };
    run();
    // Positions 1 and 2 now hold c and d; position 3 is gone.
    EXPECT_EQ(host.rows, (Strings{"/a/", "/d/"}));
    EXPECT_EQ(host.shown,
              (Strings{"report:Index out of bounds\r\n"
                       "in Vellumark2021/08/31.Form1.PushButton7_Click at line 112\r\r"
                       "Please email screenshot of this message to support@vellumark.example",
                       "box:Done."}));
}

TEST_P(ExtractionTest, AnEntryChangedBeforeItsTurnIsReadAgain) {
    std::string other = page("other.html", "href='new'");
    host.entries = {page("a.html", "href='a'"), page("b.html", "href='old'")};
    host.onRow = [&](const std::string& row) {
        // Entries are read by position when their turn comes, so the replaced text is read in
        // every mode, even one that scans ahead.
        if (row == "/a/") host.entries[1] = other;
    };
    run();
    EXPECT_EQ(host.rows, (Strings{"/a/", "/new/"}));
}

TEST_P(ExtractionTest, EntriesAddedDuringARunWaitForTheNext) {
    host.entries = {page("a.html", "href='a'")};
    std::string later = page("b.html", "href='b'");
    // Each row adds an entry, yet the run stops after the one entry it started with, so the list
    // is not read as growing without end.
    host.onRow = [&](const std::string&) { host.entries.push_back(later); };
    run();
    EXPECT_EQ(host.rows, Strings{"/a/"});
}

// Per the test's name, many.html's 150 rows outgrow a limit of 2000, yet they must all come, after
// first.html's row and in document order.
TEST_P(ExtractionTest, ADocumentWhoseRowsOutgrowTheLimitIsScannedAtItsTurn) {
    ExtractionSettings s = settings();
    s.scanAheadLimit = 2000;
    std::string body, many;
    Strings expected{"/first/"};
    for (int i = 0; i < 150; ++i) {
        body += "href='l" + std::to_string(i) + "'";
        expected.push_back("/l" + std::to_string(i) + "/");
    }
    host.entries = {page("first.html", "href='first'"), page("many.html", body)};
    Extraction extraction(host.host(), s);
    extraction.run();
    EXPECT_EQ(host.rows, expected);
}

// Many times more documents than are prepared ahead at once.
TEST_P(ExtractionTest, ManyDocumentsKeepTheirOrder) {
    Strings expected;
    for (int i = 0; i < 3000; ++i) {
        std::string n = std::to_string(i);
        host.entries.push_back(page(
            n + ".html",
            "<a href='" + n + ".htm'>" + std::string(i % 300 * 37, 'x') + "<a href='" + n + "/'>"));
        expected.push_back("/" + n + ".htm");
        expected.push_back("/" + n + "/");
    }
    run();
    EXPECT_EQ(host.rows, expected);
}

// Files under /proc report a size of 0 whatever they hold.
TEST_P(ExtractionTest, ADocumentIsReadToItsEndWhateverSizeItReports) {
    char saved[16] = {};
    // The thread's name is saved, then set to text holding an href, so /proc/self/comm holds a
    // link; the old name is put back after the run.
    prctl(PR_GET_NAME, saved);
    prctl(PR_SET_NAME, "href='proc'");
    host.entries = {"/proc/self/comm", page("after.html", "href='after'")};
    run();
    prctl(PR_SET_NAME, saved);
    EXPECT_EQ(host.rows, (Strings{"/proc/", "/after/"}));
    EXPECT_EQ(host.shown, Strings{"box:Done."});
}

TEST_P(ExtractionTest, TheObserverHearsOfEachEntryAfterItsRowsAndMessages) {
    mkdir(dir.file("folder").c_str(), 0755);
    host.entries = {page("a.html", "href='a' href='b'"), dir.file("missing.html"),
                    dir.file("folder"), page("empty.html", "")};
    run();
    // Each entry gives a start notice with its position and text, then a finish notice with its
    // outcome, read or failed with the error text, after its rows and messages.
    EXPECT_EQ(host.notices, (Strings{
                                "start:1:" + host.entries[0],
                                "finish:1:read:@2/0",
                                "start:2:" + host.entries[1],
                                "finish:2:failed:No such file or directory@2/1",
                                "start:3:" + host.entries[2],
                                "finish:3:failed:Is a directory@2/2",
                                "start:4:" + host.entries[3],
                                "finish:4:read:@2/2",
                            }));
}

TEST_P(ExtractionTest, AnEntryThatCannotBeReadIsNeitherStartedNorFinished) {
    host.entries = {page("a.html", "href='a'"), page("b.html", "href='b'")};
    // Popping the last entry at the first row leaves position 2 gone at its turn, so only entry 1
    // gets notices.
    host.onRow = [&](const std::string&) { host.entries.pop_back(); };
    run();
    EXPECT_EQ(host.notices, (Strings{"start:1:" + host.entries[0], "finish:1:read:@1/0"}));
}

// A list still being read when the run starts (as the command-line tool's
// lists): one more line comes each time the run must wait for one, and its
// end comes with its last line.
class GrowingEntries : public EntrySource {
public:
    explicit GrowingEntries(Strings texts) : texts_(std::move(texts)) {}

    // The count is only what has arrived so far.
    int count() const override { return known_; }
    std::string textAt(int position) const override {
        // A position before the one last reached, or not yet arrived, throws the same Failure a
        // list gives for a subscript out of range.
        if (position < reached_ || position > known_) throw Failure("Subscript out of range");
        return texts_[static_cast<std::size_t>(position - 1)];
    }
    // With two of four lines known, reach(3) lets the third arrive and returns true. Once all four
    // are known, reach(5) returns false, which tells the run the list has ended.
    bool reach(int position) override {
        EXPECT_GE(position, reached_) << "positions come in order";
        reached_ = position;
        if (position > known_ && known_ < size()) ++known_;
        return position <= known_;
    }
    // Looking ahead never makes a line arrive: a position not yet known gives nullopt, so the run
    // must reach it in turn.
    std::optional<std::string> ahead(int position) override {
        EXPECT_GT(position, reached_) << "only later entries are looked at ahead";
        if (position > known_) return std::nullopt;
        return texts_[static_cast<std::size_t>(position - 1)];
    }
    // -1 while lines are still to come; once all have arrived, the total equals the count.
    int total() const override { return known_ == size() ? known_ : -1; }

private:
    int size() const { return static_cast<int>(texts_.size()); }

    Strings texts_;
    int reached_ = 0;
    int known_ = 0;
};

TEST_P(ExtractionTest, AListStillBeingReadIsTakenAsItComes) {
    GrowingEntries entries({page("a.html", "href='a'"), page("b.html", "href='b' href='c'"),
                            dir.file("missing.html"), page("d.html", "href='d'")});
    Host taking = host.host();
    taking.entries = &entries;
    Extraction extraction(taking, settings());
    extraction.run();
    EXPECT_EQ(host.rows, (Strings{"/a/", "/b/", "/c/", "/d/"}));
    EXPECT_EQ(host.shown, (Strings{getUrlsReport("No such file or directory", 122), "box:Done."}));
    // One total per entry here: -1 for the first three, because the list's end comes only with its
    // fourth line.
    EXPECT_EQ(host.counts, (std::vector<int>{-1, -1, -1, 4})) << "no total while the list is open";

    // An open list that turns out empty gives the same message as an empty one.
    GrowingEntries none({});
    taking.entries = &none;
    Extraction empty(taking, settings());
    empty.run();
    EXPECT_EQ(host.shown.back(), "box:No URLs added.");
}

// Web entries, from a server on 127.0.0.1, with the temporary folder
// pointed at a scratch folder that must be empty after every run.
class WebExtractionTest : public ExtractionTest {
protected:
    // Checks the scratch folder after the Extraction is gone, so every temporary download file
    // must be removed by then.
    void runWeb(ExtractionSettings s) {
        Extraction extraction(host.host(), s);
        extraction.run();
        EXPECT_TRUE(test::listFolder(temp.path()).empty()) << "temporary files left behind";
    }

    test::LoopbackServer server;
    TempDir temp;
    // Points TEMP at the scratch folder for as long as the fixture lives.
    test::ScopedVariable tempFolder{"TEMP", temp.path()};
};

INSTANTIATE_TEST_SUITE_P(Modes, WebExtractionTest, ::testing::ValuesIn(test::kRunModes),
                         test::runModeName);

TEST_P(WebExtractionTest, AWebDocumentGivesItsAddressThenItsLinksJoinedToItsFolder) {
    host.srcOn = true;
    const std::string base = server.url("/page");
    host.entries = {server.url("/page/a.htm"), page("local.html", "href='x'")};
    runWeb(settings());
    // A web entry's own address is its first row; its links, taken with srcOn, come under base,
    // followed by the local document's row.
    EXPECT_EQ(host.rows, (Strings{base + "/a.htm", base + "/a.htm-1.htm", base + "/a.htmtwo.htm",
                                  base + "/a.htm.png/", "/x/"}));
    EXPECT_EQ(host.shown, Strings{"box:Done."});
}

TEST_P(WebExtractionTest, EveryFailedDownloadSaysURLNotFoundOnceAndTheRunGoesOn) {
    ExtractionSettings s = settings();
    s.download.stallSeconds = 1;
    s.download.maxBytes = 1000;
    // The download limits make the stall and the oversized bodies fail quickly, and three
    // downloads may be in flight at once.
    s.downloadsInFlight = 3;
    const char* failing[] = {
        "/status/404?.htm",     "/status/500?.htm",
        "/redirect-loop?.htm",  "/reset?.htm",
        "/reset?mid=1&.htm",    "/stall?.htm",
        "/big?bytes=5000&.htm", "/big-chunked?bytes=5000&.htm",
    };
    for (const char* path : failing) {
        host.entries.push_back(server.url(path));
        host.entries.push_back(server.url("/echo?body=href='ok'&.htm"));
    }
    runWeb(s);
    Strings rows, shown;
    for (const char* path : failing) {
        (void)path;
        rows.push_back(server.url("/echo?body=href='ok'&.htm"));
        rows.push_back(server.url("/ok/"));
        shown.push_back("box:URL not found");
    }
    shown.push_back("box:Done.");
    EXPECT_EQ(host.rows, rows);
    EXPECT_EQ(host.shown, shown);
}

TEST_P(WebExtractionTest, TheObserverTellsAFailedDownloadFromAFailedRead) {
    ExtractionSettings s = settings();
    s.download.stallSeconds = 1;
    host.entries = {server.url("/status/404?.htm"), server.url("/echo?body=href='x'&.htm"),
                    server.url("/reset?.htm")};
    runWeb(s);
    // A failed download ends as not found with no rows counted, while a local read failure ends as
    // failed with the error text.
    EXPECT_EQ(host.notices, (Strings{
                                "start:1:" + host.entries[0],
                                "finish:1:not found:URL not found@0/1",
                                "start:2:" + host.entries[1],
                                "finish:2:read:@2/1",
                                "start:3:" + host.entries[2],
                                "finish:3:not found:URL not found@2/2",
                            }));
}

TEST_P(WebExtractionTest, ARedirectedDocumentKeepsTheEntrysOwnAddress) {
    std::string entry = server.url("/redirect?to=/page/b.htm");
    host.entries = {entry};
    runWeb(settings());
    const std::string base = server.url("/redirect?to=/page");
    // The first row is the entry's address as given, not the one redirected to, and the links are
    // expected under the entry's own address.
    EXPECT_EQ(host.rows, (Strings{entry, base + "/b.htm-1.htm", base + "/b.htmtwo.htm"}));
}

TEST_P(WebExtractionTest, AnEmptyWebDocumentKeepsItsAddressRowAndReportsNothing) {
    host.entries = {server.url("/echo?.htm")};
    runWeb(settings());
    // An empty body still gives the address row and shows no report.
    EXPECT_EQ(host.rows, Strings{server.url("/echo?.htm")});
    EXPECT_EQ(host.shown, Strings{"box:Done."});
}

TEST_P(WebExtractionTest, ARunEndedEarlyLeavesNoTemporaryFile) {
    for (int i = 0; i < 12; ++i)
        host.entries.push_back(server.url("/page/p" + std::to_string(i) + ".htm"));
    // Emptying the list after the first row ends the run at position 2,
    // while later pages are downloaded ahead.
    host.onRow = [&](const std::string&) { host.entries.clear(); };
    runWeb(settings());
    // All three rows are the first page's, which is finished after the list is emptied, while
    // later pages may already be downloading.
    EXPECT_EQ(host.rows.size(), 3u);
}

// A stop while later pages are still downloading: those downloads are told
// to stop, and their temporary files go.
TEST_P(WebExtractionTest, AStopCancelsTheDownloadsAheadAndRemovesTheirFiles) {
    constexpr int kAhead = 3;
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    int cancelled = 0;
    ExtractionSettings s = settings();
    // One download slot for the first page and one for each later page, so all can run at once.
    s.downloadsInFlight = kAhead + 1;
    // Replaces the downloader. The first page waits, at most 20 seconds, until every later
    // download has started. Each later one waits for its cancel flag, then leaves a partial file
    // and counts itself cancelled.
    s.services.download = [&](const std::string& address, const std::string& path,
                              const DownloadOptions& options) {
        std::unique_lock lock(mutex);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        if (address == "http://fake/first.htm") {
            // The first page arrives once every later one is under way.
            changed.wait_until(lock, giveUp, [&] { return started == kAhead; });
            writeFile(path, "href='x'");
            return DownloadResult::Done;
        }
        ++started;
        changed.notify_all();
        // Waiting in 1 ms steps rechecks the cancel flag, since nothing here notifies changed when
        // it is set.
        while (!options.cancel->load() && std::chrono::steady_clock::now() < giveUp) {
            changed.wait_for(lock, std::chrono::milliseconds(1));
        }
        // A file is written even when cancelled, so the empty scratch folder shows the run removed
        // it.
        writeFile(path, "partial");
        if (options.cancel->load()) ++cancelled;
        return DownloadResult::Failed;
    };
    host.entries = {"http://fake/first.htm"};
    // As many later pages as workers beside the first page's, so the first
    // always finds one.
    for (int i = 0; i < kAhead; ++i) {
        host.entries.push_back("http://fake/p" + std::to_string(i) + ".htm");
    }
    Extraction extraction(host.host(), s);
    // The stop comes at the first page's first row, while every later download is still waiting.
    host.onRow = [&](const std::string&) { extraction.requestStop(); };
    extraction.run();
    EXPECT_EQ(host.rows, (Strings{"http://fake/first.htm", "http://fake/x/"}));
    EXPECT_EQ(host.shown, Strings{"box:Done."});
    // The counters are read under the mutex the download calls share.
    std::lock_guard lock(mutex);
    EXPECT_EQ(started, kAhead);
    // Every later download started and each one saw its cancel flag.
    EXPECT_EQ(cancelled, kAhead);
    EXPECT_TRUE(test::listFolder(temp.path()).empty()) << "temporary files left behind";
}

}  // namespace
}  // namespace vlmk
