// The results commands over scripted hosts, for the tests of this folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "results/results_commands.h"
#include "support/host_fakes.h"

namespace vlmk::test {

// An event loop whose turns can run a test's action (a command started in
// the middle of a save or a copy).
struct ScriptedEvents : EventLoop {
    void yield() override {
        ++yields;
        if (onYield) onYield(yields);
    }
    int yields = 0;
    std::function<void(int turn)> onYield;
};

struct ResultsBench {
    explicit ResultsBench(std::vector<std::string> rows = {}, ResultsSettings settings = {}) {
        list.rows = std::move(rows);
        commands.emplace(ResultsHost{.list = list,
                                     .dialogs = dialogs,
                                     .clipboard = clipboard,
                                     .pointer = pointer,
                                     .events = events,
                                     .reporter = reporter,
                                     .textFileSlot = slot,
                                     .appTitle = title},
                         std::move(settings));
    }

    VectorRowList list;
    ScriptedDialogs dialogs;
    MemoryClipboard clipboard;
    FakePointerMode pointer;
    ScriptedEvents events;
    RecordingReporter reporter;
    TextFileSlot slot;
    std::string title = "Vellumark Title";
    std::optional<ResultsCommands> commands;
};

// Settings that give the event loop a turn at every place that may.
inline ResultsSettings everyTurn() {
    ResultsSettings settings;
    settings.yieldBudget = std::chrono::microseconds(0);
    return settings;
}

}  // namespace vlmk::test
