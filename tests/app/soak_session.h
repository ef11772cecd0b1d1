// The soak's session: one sequence given to one fresh window, with the
// model and checks window_soak.h describes. Commands are in window_soak.cpp,
// the observer and the checks in soak_checks.cpp.
#pragma once

#include <QCheckBox>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "app/form1.h"
#include "gui_fakes.h"
#include "window_soak.h"

namespace vlmk::test {

// An entry as the run met it.
struct EntryRecord {
    int run = 0;
    int position = 0;
    std::string text;
    std::uint64_t first = 0;  // the stream numbers of its rows: [first, end)
    std::uint64_t end = 0;
    bool finished = false;
    std::string outcome;   // empty: read; else what its failure showed
    std::set<bool> hrefs;  // the states each check box had meanwhile
    std::set<bool> srcs;
};

inline std::vector<std::string> textsOf(const RowList& list) {
    std::vector<std::string> texts;
    for (int position = 1; position <= list.count(); ++position)
        texts.push_back(list.textAt(position));
    return texts;
}

class SoakSession : public RunObserver {
public:
    SoakSession(const SoakSequence& sequence, const SoakMaterial& material)
        : commands_(sequence.commands), material_(material) {
        ExtractionSettings settings = windowExtractionSettings();
        settings.yieldBudget = std::chrono::microseconds(sequence.setup.yieldMicroseconds);
        settings.scanWorkers = sequence.setup.scanWorkers;
        settings.downloadsInFlight = sequence.setup.downloadsInFlight;
        settings.scanAheadLimit = sequence.setup.scanAheadLimit;
        // Every yield of the window is a turn of the event loop.
        window_ = std::make_unique<TestWindow>(
            settings, [this] { return clock_ += 1000; }, this);
        // The window's own folders are made; from here on every temporary
        // file goes to the sequence's folder.
        tempScope_.emplace("TEMP", temp_.path());
        form().Form_Load();
        form().show();
        window_->dialogs.onMessage = [this](const ScriptedDialogs::Box& box) { onBox(box); };
        QObject::connect(&timer_, &QTimer::timeout, [this] { onTurn(); });
        timer_.start(0);
    }

    SoakResult run();

    void entryStarted(int position, int count, const std::string& text) override;
    void entryFinished(int position, EntryOutcome outcome, const std::string& description) override;

private:
    Form1& form() { return window_->form(); }
    ReportListView& inputs() { return *form().ListView1; }
    ReportListView& results() { return *form().ListView2; }
    std::uint64_t streamed() { return results().rows().sinkRows(); }
    bool busy() { return form().mode() == PointerMode::kBusy; }

    void fault(const std::string& text) {
        if (faults_.empty()) next_ = commands_.size();  // no further command
        faults_.push_back(text);
    }
    void onTurn() {
        if (next_ >= commands_.size()) return;
        if (waiting_ > 0) {
            --waiting_;
            return;
        }
        giveNext();
    }
    void giveNext() {
        const std::size_t index = next_++;
        waiting_ = commands_[index].wait;
        execute(commands_[index], index);
    }
    void execute(const SoakCommand& command, std::size_t index);
    void onBox(const ScriptedDialogs::Box& box);
    void start();
    void removeInput(const SoakCommand& command);
    void dragInput(const SoakCommand& command);
    void clearInputs();
    void removeResult(const SoakCommand& command, bool byKey);
    void save(const SoakCommand& command, QPushButton* button);
    void copy();
    void toggle(QCheckBox* box, bool href);
    // Adds the stream numbers appended since the last call to the model and
    // checks the list's count against it.
    void sync(const char* when);
    void checkEnd();
    void checkRows();

    const std::vector<SoakCommand>& commands_;
    const SoakMaterial& material_;
    TempDir temp_;
    TempDir saves_;
    std::optional<ScopedVariable> tempScope_;
    std::int64_t clock_ = 0;
    std::unique_ptr<TestWindow> window_;
    QTimer timer_;
    std::size_t next_ = 0;
    int waiting_ = 0;

    std::vector<std::uint64_t> model_;  // stream numbers of the rows the list should hold
    std::uint64_t synced_ = 0;
    std::map<std::uint64_t, std::string> removedTexts_;
    std::vector<EntryRecord> entries_;
    bool entryOpen_ = false;

    struct Run {
        bool active = false;
        int count = 0;  // entries at its start
        int last = 0;   // the last position reached
        bool stopped = false;
        bool shrank = false;
    } run_;
    int runs_ = 0;
    int commandsDuringRuns_ = 0;
    int runsWithEntries_ = 0;
    int closesDuringRuns_ = 0;
    std::vector<std::string> faults_;
};

}  // namespace vlmk::test
