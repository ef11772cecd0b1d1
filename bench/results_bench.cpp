// The results commands at scale: 1,000,000 rows in the results list of a
// shown window (offscreen platform unless QT_QPA_PLATFORM says otherwise),
// saved as a text file, saved comma-delimited and copied to the clipboard.
//
//     build/results_bench [ROWS] [FOLDER]
//
// Each command's time is printed beside the time of writing the same bytes
// to a file of FOLDER (default: the current folder) with one buffered write
// followed by fsync, with the longest stall of the event loop during the
// command (the longest gap between two turns) and the last gap, from the
// last turn to the command's end, which holds the final flush to disk.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/form1.h"
#include "app/qt_clipboard.h"
#include "bench_window.h"
#include "results/copy_list.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Names `path` in every save dialog; answers every box with OK.
class SavingDialogs : public vlmk::Dialogs {
public:
    std::string path;
    vlmk::Answer message(const std::string&, const std::string&, vlmk::MessageButtons,
                         vlmk::MessageIcon) override {
        return vlmk::Answer::Ok;
    }
    std::optional<std::string> input(const std::string&, const std::string&,
                                     const std::string&) override {
        return std::nullopt;
    }
    std::vector<std::string> openFiles(const vlmk::FileDialogRequest&, bool) override { return {}; }
    std::optional<std::string> saveFile(const vlmk::FileDialogRequest&) override { return path; }
    std::optional<std::string> pickFolder(const std::string&, const std::string&) override {
        return std::nullopt;
    }
};

// One buffered write of `bytes` and fsync, into a new file.
double timeOneWrite(const std::string& path, const std::string& bytes) {
    unlink(path.c_str());
    const auto start = Clock::now();
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::string_view rest(bytes);
    while (!rest.empty()) {
        ssize_t n = write(fd, rest.data(), rest.size());
        if (n <= 0) break;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    fsync(fd);
    close(fd);
    const double ms = millisecondsSince(start);
    unlink(path.c_str());
    return ms;
}

}  // namespace

namespace vlmk {
struct CountingEvents : EventLoop {
    void yield() override {}
};
}  // namespace vlmk

namespace {

struct Measure {
    std::vector<double> baseline, command, stall, last;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const std::string folder = argc > 2 ? argv[2] : ".";
    const std::string path = folder + "/results_bench.out";

    // Settings in a throw-away folder; nothing leaves the machine.
    QTemporaryDir scratch;
    vlmk::bench::UseThrowAwaySettings(scratch);

    SavingDialogs dialogs;
    dialogs.path = path;
    vlmk::bench::NoShell shell;
    vlmk::Form1Services services = vlmk::bench::BenchServices(dialogs, shell, scratch);
    vlmk::Form1 form(std::move(services));
    form.Form_Load();
    form.show();

    std::string text, comma;
    for (int i = 0; i < rows; ++i) {
        const std::string link = "http://127.0.0.1/site/section-" + std::to_string(i % 97) +
                                 "/page-" + std::to_string(i) + ".html";
        form.ListView2->append(link);
        text += link + "\r\n";
        comma += link + ",";
    }
    comma += "\r\n";
    form.ListView2->flush();
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    std::printf("%d rows, text file %.1f MB, comma-delimited file %.1f MB, in %s\n", rows,
                static_cast<double>(text.size()) / 1e6, static_cast<double>(comma.size()) / 1e6,
                folder.c_str());

    // The gaps between turns of the event loop while a command runs.
    bool running = false;
    double longestStall = 0;
    Clock::time_point lastTurn = Clock::now();
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        if (running) {
            longestStall = std::max(
                longestStall, std::chrono::duration<double, std::milli>(now - lastTurn).count());
        }
        lastTurn = now;
    });
    turn.start(0);

    struct Command {
        const char* name;
        QPushButton* button;
        const std::string* bytes;
        Measure measure;
    };
    std::vector<Command> commands = {{"save as text file", form.PushButton6, &text, {}},
                                     {"save comma-delimited", form.PushButton1, &comma, {}},
                                     {"copy to clipboard", form.PushButton2, &text, {}}};
    constexpr int kRounds = 5;
    for (int round = 0; round < kRounds; ++round) {
        for (Command& command : commands) {
            command.measure.baseline.push_back(timeOneWrite(path, *command.bytes));
            unlink(path.c_str());
            for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
            longestStall = 0;
            running = true;
            const auto start = Clock::now();
            lastTurn = start;
            command.button->click();
            command.measure.command.push_back(millisecondsSince(start));
            command.measure.last.push_back(millisecondsSince(lastTurn));
            running = false;
            command.measure.stall.push_back(longestStall);
        }
    }
    turn.stop();
    unlink(path.c_str());
    if (form.ListView2->count() != rows) std::printf("rows lost: %d\n", form.ListView2->count());

    std::printf("%-22s %12s %12s %7s %14s %12s\n", "median of 5", "one write", "command", "ratio",
                "longest stall", "last gap");
    for (const Command& command : commands) {
        const double baseline = median(command.measure.baseline);
        const double took = median(command.measure.command);
        std::printf("%-22s %9.0f ms %9.0f ms %6.2fx %11.1f ms %9.1f ms\n", command.name, baseline,
                    took, took / baseline, median(command.measure.stall),
                    median(command.measure.last));
    }

    // The copy in its two parts: composing the text, handing it to Qt's
    // clipboard.
    std::vector<double> composeMs, handMs;
    for (int round = 0; round < kRounds; ++round) {
        vlmk::CountingEvents events;
        vlmk::CommandPacer pacer(events);
        vlmk::RowListTable table(*form.ListView2);
        auto start = Clock::now();
        std::string copied = vlmk::ComposeListText(table, pacer);
        composeMs.push_back(millisecondsSince(start));
        vlmk::QtClipboard clipboard;
        start = Clock::now();
        clipboard.clear();
        clipboard.setText(copied);
        handMs.push_back(millisecondsSince(start));
    }
    std::printf("copy: composing the text %.0f ms, handing it to the clipboard %.0f ms\n",
                median(composeMs), median(handMs));
    return 0;
}
