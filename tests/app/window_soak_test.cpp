// The window under pressure: seeded random sequences of commands given
// while runs are under way (window_soak.h tells what each sequence checks).
//
// VLMK_SOAK_SEQUENCES sets how many sequences run (default 200, fewer in a
// sanitizer build), VLMK_SOAK_SEED the first sequence's seed (the others
// follow it), VLMK_SOAK_LENGTH the commands in each (default 50), and
// VLMK_SOAK_SECONDS, when set, runs sequences until that many seconds have
// passed instead of a count. A failing sequence prints its seed and its
// commands; VLMK_SOAK_SEED=<seed> VLMK_SOAK_SEQUENCES=1 gives it again.
#include "window_soak.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include "gui_fakes.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VLMK_SOAK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VLMK_SOAK_SANITIZED 1
#endif
#endif

namespace vlmk::test {
namespace {

#ifdef VLMK_SOAK_SANITIZED
constexpr int kDefaultSequences = 100;
#else
constexpr int kDefaultSequences = 200;
#endif
constexpr std::uint64_t kDefaultSeed = 20261213;

std::uint64_t fromEnvironment(const char* name, std::uint64_t otherwise) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return otherwise;
    return std::strtoull(value, nullptr, 10);
}

class WindowSoak : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ensureApplication();
        // A close while no run is in progress hides the window; the soak
        // shows it again and goes on.
        QApplication::setQuitOnLastWindowClosed(false);
        material_ = new SoakMaterial();
    }
    static void TearDownTestSuite() {
        delete material_;
        material_ = nullptr;
        QApplication::setQuitOnLastWindowClosed(true);
    }

    // Runs the sequence of `seed`; on a fault, fails with the seed, the
    // commands and the faults.
    SoakResult soak(std::uint64_t seed, int length) {
        const SoakSequence sequence = drawSequence(seed, length, *material_);
        SoakResult result = runSequence(sequence, *material_);
        if (!result.faults.empty()) {
            std::string text = "sequence of seed " + std::to_string(seed) +
                               " (replay: VLMK_SOAK_SEED=" + std::to_string(seed) +
                               " VLMK_SOAK_SEQUENCES=1)\n" + describe(sequence.setup) +
                               "\ncommands:\n";
            for (std::size_t i = 0; i < sequence.commands.size(); ++i)
                text += "  " + std::to_string(i + 1) + ". " + describe(sequence.commands[i]) + "\n";
            text += "faults:\n";
            for (const std::string& fault : result.faults) text += "  " + fault + "\n";
            ADD_FAILURE() << text;
        }
        return result;
    }

    static SoakMaterial* material_;
};

SoakMaterial* WindowSoak::material_ = nullptr;

TEST_F(WindowSoak, SeededSequencesLoseNoRowAndLeaveNothingBehind) {
    const std::uint64_t first = fromEnvironment("VLMK_SOAK_SEED", kDefaultSeed);
    const auto length = static_cast<int>(fromEnvironment("VLMK_SOAK_LENGTH", 50));
    const std::uint64_t seconds = fromEnvironment("VLMK_SOAK_SECONDS", 0);
    const std::uint64_t sequences =
        seconds > 0 ? UINT64_MAX : fromEnvironment("VLMK_SOAK_SEQUENCES", kDefaultSequences);
    const auto began = std::chrono::steady_clock::now();
    const auto deadline = began + std::chrono::seconds(seconds);

    std::uint64_t run = 0;
    std::uint64_t failed = 0;
    SoakResult total;
    for (; run < sequences; ++run) {
        if (seconds > 0 && std::chrono::steady_clock::now() >= deadline) break;
        const SoakResult result = soak(first + run, length);
        failed += result.faults.empty() ? 0 : 1;
        total.runs += result.runs;
        total.entries += result.entries;
        total.rows += result.rows;
        total.commandsDuringRuns += result.commandsDuringRuns;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - began);
    std::cout << "soak: " << run << " sequences of " << length << " commands from seed " << first
              << ", " << failed << " failed; " << total.commandsDuringRuns
              << " commands given during runs; " << total.runs << " runs, " << total.entries
              << " entries, " << total.rows << " rows, " << elapsed.count() << " ms\n";
    EXPECT_GT(total.entries, 0) << "no run reached an entry";
}

// A gate threads wait at until it is opened.
class Gate {
public:
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// Records the position of the entry the run is at.
class Position : public RunObserver {
public:
    void entryStarted(int position, int, const std::string&) override { at = position; }
    int at = 0;
};

// Entries exchanged by a drag during a run, while a page downloaded ahead for
// one of them waited for a scan worker: the page's temporary file went
// nowhere, since no worker had the job any more and the run dropped it.
TEST_F(WindowSoak, EntriesExchangedWhileAPageWaitsForAScanLeaveNoTemporaryFile) {
    TempDir temp;
    const std::string big = temp.file("big.htm");
    std::string html;
    for (int i = 0; i < 20000; ++i) html += "<a href='p" + std::to_string(i) + ".htm'>x</a>\n";
    writeFile(big, html);
    const std::string first = material_->addresses[0];
    const std::string second = material_->addresses[1];

    Gate scanner;  // the one scan worker starts its work once open
    Gate secondDownload;
    std::atomic<bool> secondStarted{false};
    std::atomic<int> threads{0};
    ExtractionSettings settings = windowExtractionSettings();
    settings.scanWorkers = 1;
    settings.downloadsInFlight = 1;
    settings.scanAheadLimit = 4096;
    settings.yieldBudget = std::chrono::microseconds(0);
    // The scan workers start before any download worker.
    settings.services.startThread = [&](std::function<void()> work) {
        if (threads++ == 0) {
            return std::thread([&scanner, work = std::move(work)] {
                scanner.wait();
                work();
            });
        }
        return std::thread(std::move(work));
    };
    settings.services.download = [&](const std::string& address, const std::string& path,
                                     const DownloadOptions& options) {
        if (address.find("two.xhtml") != std::string::npos && !secondStarted.exchange(true)) {
            secondDownload.wait();
        }
        return DownloadDocument(address, path, options);
    };
    Position position;
    std::int64_t milliseconds = 0;
    auto window = std::make_unique<TestWindow>(
        settings, [&milliseconds] { return milliseconds += 1000; }, &position);
    Form1& form = window->form();
    form.Form_Load();
    for (const std::string& entry : {big, first, second}) form.ListView1->append(entry);

    TempDir downloads;
    test::ScopedVariable tempFolder("TEMP", downloads.path());
    bool exchanged = false;
    QTimer turns;
    QObject::connect(&turns, &QTimer::timeout, [&] {
        if (!form.extracting()) return;
        if (position.at == 1 && !exchanged) {
            // The first page is downloaded and queued for the scan worker
            // once the one download worker has gone on to the second page.
            for (int i = 0; i < 10000 && !secondStarted; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            exchanged = true;
            form.ListView1->setTextAt(2, second);
            form.ListView1->setTextAt(3, first);
            secondDownload.open();
        }
        if (position.at >= 2) scanner.open();
    });
    turns.start(0);
    form.PushButton7->click();
    turns.stop();
    scanner.open();
    secondDownload.open();
    window.reset();

    EXPECT_TRUE(exchanged) << "no turn of the event loop during the first entry";
    EXPECT_TRUE(secondStarted);
    for (const std::string& name : listFolder(downloads.path())) {
        ADD_FAILURE() << "temporary file left behind: " << name;
    }
}

}  // namespace
}  // namespace vlmk::test
