// How the documents of a run are prepared ahead of their turn: cancelled
// when the run is abandoned, bounded in bytes on disk and in descriptors,
// prepared again at their turn after a local shortage, and done without
// workers when the system gives no thread. Whatever happens ahead, the rows
// and messages are those of a one-at-a-time run.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include "engine/extraction.h"
#include "engine/fake_host.h"
#include "platform/resources.h"
#include "support/test_support.h"

namespace vlmk {
namespace {

using test::FakeHost;
using test::TempDir;
using Strings = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// What a host throws to abandon a run: not a std::exception, so no step
// reports it.
struct Abandon {};

// Points TEMP at a scratch folder for the test's life.
class TempFolderTest : public ::testing::Test {
protected:
    TempFolderTest() { setenv("no_proxy", "127.0.0.1", 1); }
    std::int64_t bytesInTemp() const {
        std::int64_t total = 0;
        for (const std::string& name : test::listFolder(temp.path())) {
            struct stat info;
            if (stat(temp.file(name).c_str(), &info) == 0) total += info.st_size;
        }
        return total;
    }
    ExtractionSettings quick() const {
        ExtractionSettings s;
        s.yieldBudget = std::chrono::microseconds(0);
        return s;
    }
    Strings run(FakeHost& h, const ExtractionSettings& s) {
        Extraction extraction(h.host(), s);
        extraction.run();
        EXPECT_TRUE(test::listFolder(temp.path()).empty()) << "temporary files left behind";
        return h.rows;
    }

    TempDir temp;
    TempDir dir;
    test::ScopedVariable tempFolder{"TEMP", temp.path()};
};

class AbandonedRunTest : public TempFolderTest {
protected:
    test::LoopbackServer server;
};

struct AbandonCase {
    const char* name;
    // Entries after a first local page; @ stands for the server's address.
    Strings web;
    // Where the host throws: at a turn of the event loop once the run has
    // started the entry at this position, or at the first row.
    int throwWhileAt;
    bool throwFromRow;
};

TEST_F(AbandonedRunTest, EveryDownloadInFlightStopsAndLeavesNoFile) {
    const AbandonCase cases[] = {
        {"the event loop throws while the run waits for a late page",
         {"/delay?ms=20000&name=late&.htm", "/delay?ms=20000&name=later&.htm"},
         2,
         false},
        {"the row sink throws while later pages are downloaded ahead",
         {"/delay?ms=20000&name=a&.htm", "/stall?.htm", "/delay?ms=20000&name=b&.htm"},
         0,
         true},
    };
    for (const AbandonCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        std::string first = dir.file("first.html");
        test::writeFile(first, "href='first'");
        host.entries = {first};
        for (const std::string& path : c.web) host.entries.push_back(server.url(path));
        Clock::time_point thrown;
        auto abandon = [&] {
            thrown = Clock::now();
            throw Abandon{};
        };
        if (c.throwFromRow) {
            host.onRow = [&](const std::string&) {
                // Let the downloads ahead get under way first.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                abandon();
            };
        } else {
            host.onYield = [&] {
                if (host.notices.size() >= static_cast<size_t>(2 * c.throwWhileAt - 1)) abandon();
            };
        }
        ExtractionSettings s = quick();
        s.downloadsInFlight = 4;
        Extraction extraction(host.host(), s);
        EXPECT_THROW(extraction.run(), Abandon);
        const auto unwound = Clock::now() - thrown;
        EXPECT_LT(unwound, std::chrono::seconds(2)) << "the run waited for a download";
        EXPECT_FALSE(extraction.extracting());
        EXPECT_TRUE(test::listFolder(temp.path()).empty()) << "temporary files left behind";
    }
}

// A stand-in for the download: `size` bytes of links written in pieces, each
// only once the run gives room for it, and the largest total of bytes on
// disk in the temporary folder seen after any piece.
class FakeDownloads {
public:
    explicit FakeDownloads(const TempFolderTest& test, std::function<std::int64_t()> bytesInTemp)
        : bytesInTemp_(std::move(bytesInTemp)) {
        (void)test;
    }

    // Addresses are "http://fake/NAME-SIZE.htm"; "slow" in the name waits
    // 300 ms first; "flaky" fails for a local reason at its first try;
    // "short" always does (no descriptor left), "unsaid" too without saying
    // what ran short.
    DownloadResult operator()(const std::string& address, const std::string& path,
                              const DownloadOptions& options) {
        {
            std::lock_guard lock(mutex_);
            ++tries_[address];
            if (address.find("short") != std::string::npos) {
                if (options.shortage != nullptr) *options.shortage = EMFILE;
                return DownloadResult::LocalFailure;
            }
            if (address.find("unsaid") != std::string::npos) return DownloadResult::LocalFailure;
            if (address.find("flaky") != std::string::npos && tries_[address] == 1) {
                if (options.shortage != nullptr) *options.shortage = ENOSPC;
                return DownloadResult::LocalFailure;
            }
        }
        if (address.find("slow") != std::string::npos) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        const std::size_t dash = address.rfind('-');
        const std::int64_t size = std::atoll(address.c_str() + dash + 1);
        const std::string piece = "href='" + address.substr(12, dash - 12) + "' ";
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        for (std::int64_t written = 0; written < size;) {
            const std::int64_t n =
                std::min<std::int64_t>(static_cast<std::int64_t>(piece.size()), size - written);
            while (!options.reserve(n)) {
                if (options.cancel->load()) return DownloadResult::Failed;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (options.cancel->load()) return DownloadResult::Failed;
            out.write(piece.data(), n);
            out.flush();
            written += n;
            std::int64_t seen = bytesInTemp_();
            std::lock_guard lock(mutex_);
            most_ = std::max(most_, seen);
        }
        return DownloadResult::Done;
    }

    std::int64_t most() const { return most_; }
    int tries(const std::string& address) {
        std::lock_guard lock(mutex_);
        return tries_[address];
    }

private:
    std::function<std::int64_t()> bytesInTemp_;
    std::mutex mutex_;
    std::map<std::string, int> tries_;
    std::int64_t most_ = 0;
};

class FakeDownloadTest : public TempFolderTest {
protected:
    // The rows of a run over `entries` with `s`, the downloads faked by `fake`.
    Strings rowsOf(const Strings& entries, ExtractionSettings s, FakeDownloads& fake,
                   Strings* shown = nullptr) {
        s.services.download = [&fake](const std::string& a, const std::string& p,
                                      const DownloadOptions& o) { return fake(a, p, o); };
        FakeHost host;
        host.entries = entries;
        Strings rows = run(host, s);
        if (shown != nullptr) *shown = host.shown;
        return rows;
    }
    FakeDownloads newFake() {
        return FakeDownloads(*this, [this] { return bytesInTemp(); });
    }
};

TEST_F(FakeDownloadTest, TemporaryFilesStayWithinTheirBoundInBytes) {
    constexpr std::int64_t kBound = 64 << 10;
    Strings entries{"http://fake/slow-100.htm"};
    for (int i = 0; i < 12; ++i)
        entries.push_back("http://fake/page" + std::to_string(i) + "-40000.htm");
    entries.push_back("http://fake/whole-150000.htm");  // larger than the bound by itself

    FakeDownloads reference = newFake();
    ExtractionSettings one = quick();
    one.downloadsInFlight = 1;
    one.scanWorkers = 0;
    const Strings expected = rowsOf(entries, one, reference);
    ASSERT_GT(expected.size(), 12 * 1000u);

    struct Mode {
        const char* name;
        std::int64_t scanAheadLimit;  // 0: every downloaded file waits for its turn
        int scanWorkers;
    };
    for (Mode mode : {Mode{"scanned ahead", 64 << 20, -1}, Mode{"kept for their turn", 0, -1},
                      Mode{"no scan workers", 64 << 20, 0}}) {
        SCOPED_TRACE(mode.name);
        FakeDownloads fake = newFake();
        ExtractionSettings s = quick();
        s.downloadsInFlight = 8;
        s.tempBytesLimit = kBound;
        s.scanAheadLimit = mode.scanAheadLimit;
        s.scanWorkers = mode.scanWorkers;
        Strings shown;
        EXPECT_EQ(rowsOf(entries, s, fake, &shown), expected);
        EXPECT_EQ(shown, Strings{"box:Done."});
        // The last document is alone larger than the bound, and is read whole
        // at its turn.
        EXPECT_LE(fake.most(), 150000);
        EXPECT_GT(fake.most(), 0);
    }
}

TEST_F(FakeDownloadTest, NoDocumentAheadPassesTheBound) {
    constexpr std::int64_t kBound = 50000;
    Strings entries{"http://fake/slow-100.htm"};
    for (int i = 0; i < 10; ++i)
        entries.push_back("http://fake/p" + std::to_string(i) + "-20000.htm");
    FakeDownloads fake = newFake();
    ExtractionSettings s = quick();
    s.downloadsInFlight = 8;
    s.tempBytesLimit = kBound;
    s.scanAheadLimit = 0;
    rowsOf(entries, s, fake);
    EXPECT_LE(fake.most(), kBound);
    EXPECT_GT(fake.most(), 20000);
}

TEST_F(FakeDownloadTest, ADownloadAheadShortOfLocalResourcesIsTriedAgainAtItsTurn) {
    const Strings entries{"http://fake/slow-50.htm", "http://fake/flaky1-30.htm",
                          "http://fake/short-30.htm", "http://fake/flaky2-30.htm",
                          "http://fake/unsaid-30.htm"};
    FakeDownloads fake = newFake();
    ExtractionSettings s = quick();
    s.downloadsInFlight = 4;
    Strings shown;
    const Strings rows = rowsOf(entries, s, fake, &shown);
    EXPECT_EQ(rows,
              (Strings{"http://fake/slow-50.htm", "http://fake/slow/", "http://fake/slow/",
                       "http://fake/slow/", "http://fake/slow/", "http://fake/flaky1-30.htm",
                       "http://fake/flaky1/", "http://fake/flaky1/", "http://fake/flaky2-30.htm",
                       "http://fake/flaky2/", "http://fake/flaky2/"}));
    // Only the entries that fail at their own turn too are failures, once
    // each, reported as this machine's shortage rather than "URL not found".
    EXPECT_EQ(shown, (Strings{test::getUrlsReport("Too many open files", 114),
                              test::getUrlsReport("Not enough resources on this machine", 114),
                              "box:Done."}));
    EXPECT_EQ(fake.tries("http://fake/flaky1-30.htm"), 2);
    EXPECT_EQ(fake.tries("http://fake/short-30.htm"), 2);
}

class ResourceTest : public TempFolderTest {
protected:
    test::LoopbackServer server;
};

TEST_F(ResourceTest, ARunWithoutThreadsGivesTheSameRows) {
    FakeHost reference;
    for (int i = 0; i < 6; ++i) {
        std::string path = dir.file(std::to_string(i) + ".html");
        test::writeFile(path, "href='" + std::to_string(i) + "'");
        reference.entries.push_back(path);
        reference.entries.push_back(server.url("/page/p" + std::to_string(i) + ".htm"));
    }
    const Strings expected = run(reference, quick());
    ASSERT_EQ(expected.size(), 6 * 4u);

    for (int given : {0, 1, 3}) {
        SCOPED_TRACE("threads given: " + std::to_string(given));
        int started = 0;
        ExtractionSettings s = quick();
        s.services.startThread = [&](std::function<void()> work) {
            if (started == given) throw std::system_error(EAGAIN, std::generic_category());
            ++started;
            return std::thread(std::move(work));
        };
        FakeHost host;
        host.entries = reference.entries;
        EXPECT_NO_THROW(run(host, s));
        EXPECT_EQ(host.rows, expected);
        EXPECT_EQ(host.shown, Strings{"box:Done."});
    }
}

// Documents of one folder are opened relative to it while a run reads them;
// once the run is over, no descriptor stays open, whichever thread read them.
TEST_F(ResourceTest, ARunLeavesNoDescriptorOpen) {
    Strings entries;
    for (int i = 0; i < 40; ++i) {
        entries.push_back(dir.file(std::to_string(i) + ".html"));
        test::writeFile(entries.back(), "href='" + std::to_string(i) + "'");
    }
    struct Mode {
        const char* name;
        std::int64_t scanAheadLimit;
        int scanWorkers;
    };
    for (const Mode mode :
         {Mode{"a worker per core", 64 << 20, -1}, Mode{"one worker", 64 << 20, 1},
          Mode{"read at its turn", -1, -1}, Mode{"no workers", 64 << 20, 0}}) {
        const int room = DescriptorRoom();
        FakeHost host;
        host.entries = entries;
        ExtractionSettings s = quick();
        s.scanAheadLimit = mode.scanAheadLimit;
        s.scanWorkers = mode.scanWorkers;
        run(host, s);
        EXPECT_EQ(host.rows.size(), entries.size()) << mode.name;
        EXPECT_EQ(DescriptorRoom(), room) << mode.name;
    }
}

// Under a small open-file limit, many downloads in flight would run out of
// descriptors; each page is still read, as a one-at-a-time run reads it.
TEST_F(ResourceTest, DownloadsStayWithinTheOpenFileLimit) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    if (saved.rlim_cur == RLIM_INFINITY) GTEST_SKIP() << "no open-file limit";
    rlimit small = saved;
    // Those open now and 120 more.
    small.rlim_cur = saved.rlim_cur - static_cast<rlim_t>(DescriptorRoom()) + 120;
    ASSERT_LE(small.rlim_cur, saved.rlim_max);
    FakeHost host;
    Strings expected;
    for (int i = 0; i < 60; ++i) {
        std::string n = std::to_string(i);
        host.entries.push_back(server.url("/delay?ms=200&name=d" + n + "&.htm"));
    }
    ExtractionSettings s = quick();
    s.downloadsInFlight = 256;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &small), 0);
    run(host, s);
    setrlimit(RLIMIT_NOFILE, &saved);
    // Its address and two links each.
    EXPECT_EQ(host.rows.size(), 60 * 3u);
    EXPECT_EQ(host.shown, Strings{"box:Done."});
}

}  // namespace
}  // namespace vlmk
