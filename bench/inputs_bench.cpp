// The input list at scale: a generated tree of FILES HTML files in FOLDERS
// folders walked by the folder scan, beside `find -L DIR -type f -iname
// '*.htm*'` on the same tree; the same tree added to the window by "Add All
// HTML Files In Folder"; a list file of LINES lines loaded into the window.
//
//     build/inputs_bench [FILES [FOLDERS [LINES [build/vellumark-cli]]]]
//
// Prints best and median of alternating rounds, the longest stall of the
// event loop while the window adds the tree, and `vellumark-cli --files` on
// the tree when the tool has that option.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/form1.h"
#include "bench_window.h"
#include "platform/posix_file_system.h"
#include "walk/folder_walk.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Answers the folder picker and the open dialog from fields; OK to boxes.
class BenchDialogs : public vlmk::Dialogs {
public:
    vlmk::Answer message(const std::string& text, const std::string&, vlmk::MessageButtons,
                         vlmk::MessageIcon) override {
        std::fprintf(stderr, "box: %s\n", text.c_str());
        return vlmk::Answer::Ok;
    }
    std::optional<std::string> input(const std::string&, const std::string&,
                                     const std::string&) override {
        return std::nullopt;
    }
    std::vector<std::string> openFiles(const vlmk::FileDialogRequest&, bool) override {
        return {listFile};
    }
    std::optional<std::string> saveFile(const vlmk::FileDialogRequest&) override {
        return std::nullopt;
    }
    std::optional<std::string> pickFolder(const std::string&, const std::string&) override {
        return folder;
    }
    std::string folder;
    std::string listFile;
};

struct Quiet : vlmk::Reporter, vlmk::EventLoop {
    void report(const std::string& message) override {
        std::fprintf(stderr, "%s\n", message.c_str());
    }
    void yield() override {}
};

// Milliseconds a program takes with its standard output thrown away; -1
// when it cannot start, -2 when it ends with a status other than 0 or 1.
double timeProgram(std::vector<std::string> arguments) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double ms = millisecondsSince(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) return -2;
    return ms;
}

// FOLDERS folders: FOLDERS / 50 at the top, the rest spread below them;
// FILES files spread evenly, named .htm and .html by turns.
void makeTree(const std::string& root, int files, int folders) {
    std::vector<std::string> paths;
    const int top = std::max(1, folders / 50);
    for (int i = 0; i < top; ++i) paths.push_back(root + "/section" + std::to_string(i));
    for (int i = top; i < folders; ++i) {
        paths.push_back(paths[static_cast<std::size_t>(i % top)] + "/part" + std::to_string(i));
    }
    for (const std::string& path : paths) std::filesystem::create_directories(path);
    for (int i = 0; i < files; ++i) {
        const std::string& folder = paths[static_cast<std::size_t>(i % folders)];
        std::ofstream(folder + "/page" + std::to_string(i) + (i % 2 ? ".htm" : ".html"))
            << "<a href=x>";
    }
}

double best(std::vector<double> v) { return *std::min_element(v.begin(), v.end()); }
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int folders = argc > 2 ? std::atoi(argv[2]) : 5000;
    const int lines = argc > 3 ? std::atoi(argv[3]) : 1000000;
    const std::string cli =
        argc > 4 ? argv[4]
                 : (QCoreApplication::applicationDirPath() + "/vellumark-cli").toStdString();

    QTemporaryDir scratch;
    vlmk::bench::UseThrowAwaySettings(scratch);
    const std::string tree = scratch.filePath("tree").toStdString();
    makeTree(tree, files, folders);
    const std::string listFile = scratch.filePath("list.txt").toStdString();
    {
        std::ofstream out(listFile, std::ios::binary);
        for (int i = 0; i < lines; ++i) out << "http://127.0.0.1:9/page/" << i << ".htm\r\n";
    }
    std::printf("tree: %d files in %d folders; list file: %d lines\n", files, folders, lines);

    vlmk::PosixFileSystem disk;
    Quiet quiet;
    auto walk = [&] {
        std::vector<std::string> list{tree + "/"};
        vlmk::GetSubDirectories2016(list, true, {disk, quiet, quiet, {}});
        std::size_t found = 0;
        vlmk::Procedure proc(quiet, "in bench ");
        vlmk::AddTreeFiles(list, "*.htm*", disk, quiet, proc, [&](std::string&&) { ++found; });
        return found;
    };

    BenchDialogs dialogs;
    dialogs.folder = tree;
    dialogs.listFile = listFile;
    vlmk::bench::NoShell shell;
    vlmk::Form1Services services = vlmk::bench::BenchServices(dialogs, shell, scratch);
    vlmk::Form1 form(std::move(services));
    form.Form_Load();
    form.show();
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();

    // The gaps between turns of the event loop while the scan is busy.
    double longestStall = 0;
    auto lastTurn = Clock::now();
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        if (form.mode() == vlmk::PointerMode::kBusy) {
            longestStall = std::max(
                longestStall, std::chrono::duration<double, std::milli>(now - lastTurn).count());
        }
        lastTurn = now;
    });
    turn.start(0);

    constexpr int kRounds = 5;
    std::vector<double> walkMs, findMs, cliMs, windowMs, stalls, listMs;
    std::size_t walked = 0;
    int windowRows = 0, listRows = 0;
    for (int round = 0; round < kRounds; ++round) {
        findMs.push_back(timeProgram({"find", "-L", tree, "-type", "f", "-iname", "*.htm*"}));
        cliMs.push_back(timeProgram({cli, "--files", tree}));
        const auto start = Clock::now();
        walked = walk();
        walkMs.push_back(millisecondsSince(start));

        form.PushButton11->click();
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
        longestStall = 0;
        const auto scan = Clock::now();
        lastTurn = scan;
        form.PushButton8->click();
        windowMs.push_back(millisecondsSince(scan));
        stalls.push_back(longestStall);
        windowRows = form.ListView1->count();

        form.PushButton11->click();
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
        const auto load = Clock::now();
        form.PushButton13->click();
        form.ListView1->flush();
        listMs.push_back(millisecondsSince(load));
        listRows = form.ListView1->count();
    }
    turn.stop();

    std::printf("%d rounds, best / median (ms):\n", kRounds);
    std::printf("  find -L -type f -iname '*.htm*':  %6.0f / %6.0f\n", best(findMs),
                median(findMs));
    std::printf("  folder walk (%zu files):        %6.0f / %6.0f  (%.2fx / %.2fx find)\n", walked,
                best(walkMs), median(walkMs), best(walkMs) / best(findMs),
                median(walkMs) / median(findMs));
    if (best(cliMs) > 0) {
        std::printf("  vellumark-cli --files:           %6.0f / %6.0f  (%.2fx / %.2fx find)\n",
                    best(cliMs), median(cliMs), best(cliMs) / best(findMs),
                    median(cliMs) / median(findMs));
    } else {
        std::printf("  vellumark-cli --files:           not available (%s)\n", cli.c_str());
    }
    const double reference = best(cliMs) > 0 ? best(cliMs) : best(walkMs);
    std::printf("  window, Add All (%d rows):    %6.0f / %6.0f  (%.2fx the %s)\n", windowRows,
                best(windowMs), median(windowMs), best(windowMs) / reference,
                best(cliMs) > 0 ? "CLI" : "walk alone");
    std::printf("  longest event-loop stall while adding: %.1f ms (median of rounds %.1f ms)\n",
                *std::max_element(stalls.begin(), stalls.end()), median(stalls));
    std::printf("  window, list file (%d rows):  %6.0f / %6.0f\n", listRows, best(listMs),
                median(listMs));
    return 0;
}
