// The window at scale: one local document whose links give 1,000,000 result
// rows, run through "Start Extracting Links" in a shown window (offscreen
// platform unless QT_QPA_PLATFORM says otherwise).
//
//     build/window_bench [ROWS] [build/vellumark-cli]
//
// Prints the longest stall of the event loop during the run (the longest gap
// between two turns), the run's time beside vellumark-cli's on the same
// document, the memory the rows take, and the time to scroll the list.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/form1.h"
#include "bench_window.h"

// The process's environment, handed to the spawned command line tool unchanged.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // A line reads like "VmRSS:   12345 kB": dropping the six-character label leaves spaces,
        // which stol skips, and it stops at " kB". Without such a line the result is 0.
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

// Answers every box with OK; opens nothing.
class QuietDialogs : public vlmk::Dialogs {
public:
    vlmk::Answer message(const std::string& text, const std::string&, vlmk::MessageButtons,
                         vlmk::MessageIcon) override {
        // Any box other than "Done." is printed to stderr, so an unexpected message during a run
        // shows up; every box is still answered with OK.
        if (text != "Done.") std::fprintf(stderr, "box: %s\n", text.c_str());
        return vlmk::Answer::Ok;
    }
    std::optional<std::string> input(const std::string&, const std::string&,
                                     const std::string&) override {
        return std::nullopt;
    }
    std::vector<std::string> openFiles(const vlmk::FileDialogRequest&, bool) override { return {}; }
    std::optional<std::string> saveFile(const vlmk::FileDialogRequest&) override {
        return std::nullopt;
    }
    std::optional<std::string> pickFolder(const std::string&, const std::string&) override {
        return std::nullopt;
    }
};

// Milliseconds vellumark-cli takes for `document`, its rows thrown away.
double timeCli(const std::string& cli, const std::string& document) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output goes to /dev/null, so the rows cost their writing but are not
    // shown; the time includes starting the process.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> arguments = {cli, "--href", "--no-src", document};
    std::vector<char*> argv;
    // posix_spawn takes non-const char pointers and a null-terminated list, hence the mutable
    // strings and the trailing nullptr.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    // posix_spawn does not search PATH, so `cli` must be a path; -1 marks a tool that could not
    // start, which main checks through a negative best time.
    if (posix_spawn(&pid, cli.c_str(), &actions, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return millisecondsSince(start);
}

// The same run with nothing behind it: rows counted, events ignored.
struct BareHost : vlmk::InputList,
                  vlmk::RowSink,
                  vlmk::Reporter,
                  vlmk::MessageBox,
                  vlmk::PointerMode,
                  vlmk::EventLoop,
                  vlmk::LinkOptions {
    // Serves one input, `entry`, as the only row of the input list; appended rows are only
    // counted, and the link options (href on, src off) match the command line tool's --href
    // --no-src.
    std::string entry;
    std::size_t rows = 0;
    int count() const override { return 1; }
    std::string textAt(int) const override { return entry; }
    void append(std::string_view) override { ++rows; }
    void report(const std::string& message) override {
        std::fprintf(stderr, "%s\n", message.c_str());
    }
    void information(const std::string&) override {}
    int mode() const override { return 0; }
    void setMode(int) override {}
    // Doing nothing here means the run never hands control to an event loop, unlike the window
    // run.
    void yield() override {}
    bool href() const override { return true; }
    bool src() const override { return false; }
};

double timeBareRun(const std::string& document) {
    BareHost host;
    host.entry = document;
    vlmk::Extraction run(vlmk::Host{.inputs = host,
                                    .results = host,
                                    .reporter = host,
                                    .messages = host,
                                    .pointer = host,
                                    .events = host,
                                    .options = host});
    // Only run() is timed; building the Extraction is left out.
    const auto start = Clock::now();
    run.run();
    return millisecondsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    // Without a second argument the tool is looked for beside this executable.
    const std::string cli =
        argc > 2 ? argv[2]
                 : (QCoreApplication::applicationDirPath() + "/vellumark-cli").toStdString();

    // Settings in a throw-away folder; nothing leaves the machine.
    QTemporaryDir scratch;
    vlmk::bench::UseThrowAwaySettings(scratch);

    const std::string document = scratch.filePath("big.htm").toStdString();
    std::size_t rowBytes = 0;
    {
        std::ofstream out(document, std::ios::binary);
        std::string block;
        for (int i = 0; i < rows; ++i) {
            const std::string link = "http://127.0.0.1/page/" + std::to_string(i) + ".html";
            rowBytes += link.size();
            block += "<li><a href=\"" + link + "\">page " + std::to_string(i) + "</a></li>\n";
            if (block.size() > (1 << 20)) {
                out << block;
                block.clear();
            }
        }
        out << block;
    }
    std::printf(
        "document: %.1f MB, %d rows, %.1f MB of row text (UTF-8)\n",
        static_cast<double>(std::ifstream(document, std::ios::ate | std::ios::binary).tellg()) /
            1e6,
        rows, static_cast<double>(rowBytes) / 1e6);

    QuietDialogs dialogs;
    vlmk::bench::NoShell shell;
    vlmk::Form1Services services = vlmk::bench::BenchServices(dialogs, shell, scratch);
    // VLMK_BENCH_BUDGET_US, read with atoi as microseconds, replaces the extraction's yield budget
    // for the window run.
    if (const char* budget = std::getenv("VLMK_BENCH_BUDGET_US")) {
        services.extraction.yieldBudget = std::chrono::microseconds(std::atoi(budget));
    }
    vlmk::Form1 form(std::move(services));
    form.Form_Load();
    form.Check1->setChecked(true);
    form.Check2->setChecked(false);
    form.show();
    // Lets the shown window settle before the timer starts measuring.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    form.ListView1->append(document);

    // The gaps between turns of the event loop during a run.
    double longestStall = 0;
    int turns = 0;
    Clock::time_point lastTurn = Clock::now();
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        // A zero-interval timer fires on each turn of the event loop, so the time between two
        // firings is how long the loop was kept from turning; gaps count only while the form
        // reports it is extracting.
        if (form.extracting()) {
            longestStall = std::max(
                longestStall, std::chrono::duration<double, std::milli>(now - lastTurn).count());
            ++turns;
        }
        lastTurn = now;
    });
    turn.start(0);

    // Rounds alternate, so a busy moment of the machine hits both sides.
    constexpr int kRounds = 5;
    std::vector<double> cliMs, bareMs, windowMs, stalls;
    double memoryMb = 0;
    std::size_t storeBytes = 0;
    for (int round = 0; round < kRounds; ++round) {
        cliMs.push_back(timeCli(cli, document));
        bareMs.push_back(timeBareRun(document));

        // Emptied each round so every run adds the same rows to an empty list.
        form.ListView2->clear();
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
        const long before = residentKilobytes();
        longestStall = 0;
        turns = 0;
        const auto start = Clock::now();
        // The first gap is measured from the click, not from the timer's last firing before it.
        lastTurn = start;
        // The run's time is taken when click() returns, so stall and turn counts come from loop
        // turns taken inside the run.
        form.PushButton7->click();
        windowMs.push_back(millisecondsSince(start));
        stalls.push_back(longestStall);
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
        if (round == 0) {
            // The change in resident size in KiB becomes MB: 50,000 KiB gives 50,000 * 1024 / 1e6
            // = 51.2 MB. It and the row store's size are taken once, after the first run.
            memoryMb = static_cast<double>(residentKilobytes() - before) * 1024 / 1e6;
            storeBytes = form.ListView2->rows().memoryUsed();
            std::printf(
                "first window run: %.0f ms, %d rows in the list, %d turns of the event "
                "loop, longest stall %.1f ms\n",
                windowMs.back(), form.ListView2->count(), turns, longestStall);
        }
    }
    turn.stop();

    // Scrolling: to the end, then in long jumps back up.
    const auto scrollStart = Clock::now();
    double longestScroll = 0;
    QScrollBar* bar = form.ListView2->verticalScrollBar();
    for (int step = 0; step < 50; ++step) {
        const auto one = Clock::now();
        // Step 0 goes to the end; each later step moves up 997 pages, and setValue clamps at the
        // top. repaint() draws at once, so each step's time includes painting.
        bar->setValue(step == 0 ? bar->maximum() : bar->value() - bar->pageStep() * 997);
        form.ListView2->viewport()->repaint();
        QCoreApplication::processEvents();
        longestScroll = std::max(longestScroll, millisecondsSince(one));
    }
    const double scrollMs = millisecondsSince(scrollStart);

    // best is the minimum; median sorts a copy and takes the element at size / 2, the third of
    // five rounds.
    auto best = [](std::vector<double> v) { return *std::min_element(v.begin(), v.end()); };
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("%d rounds, best / median:\n", kRounds);
    // A negative best means at least one round's spawn failed, so no command line time is shown or
    // compared.
    if (best(cliMs) < 0) {
        std::printf("  vellumark-cli: cannot start %s\n", cli.c_str());
    } else {
        std::printf("  vellumark-cli --href:          %4.0f / %4.0f ms\n", best(cliMs),
                    median(cliMs));
    }
    std::printf("  engine run, bare host:         %4.0f / %4.0f ms\n", best(bareMs),
                median(bareMs));
    std::printf("  window run:                    %4.0f / %4.0f ms\n", best(windowMs),
                median(windowMs));
    if (best(cliMs) >= 0) {
        std::printf("  window / cli:                  %.2f / %.2f\n", best(windowMs) / best(cliMs),
                    median(windowMs) / median(cliMs));
    }
    std::printf("longest event-loop stall: %.1f ms (median of the rounds' longest %.1f ms)\n",
                *std::max_element(stalls.begin(), stalls.end()), median(stalls));
    const double rowsMb = static_cast<double>(rowBytes) / 1e6;
    // Both memory figures are also given as multiples of the row text size, e.g. 80 MB over 40 MB
    // of links is 2.00x.
    std::printf(
        "memory after the first run: resident +%.1f MB (%.2fx the row text); row store "
        "%.1f MB (%.2fx)\n",
        memoryMb, memoryMb / rowsMb, static_cast<double>(storeBytes) / 1e6,
        static_cast<double>(storeBytes) / 1e6 / rowsMb);
    std::printf("scrolling: 50 jumps across the list in %.1f ms, longest %.1f ms\n", scrollMs,
                longestScroll);
    return 0;
}
