// Gives a soak sequence to a fresh window and checks what it left (see
// window_soak.h for the model).
#include "window_soak.h"

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>

#include "app/form1.h"
#include "gui_fakes.h"
#include "platform/filesystem.h"
#include "soak_reference.h"

namespace vlmk::test {
namespace {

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

// Sets TEMP for its lifetime.
class TempFolderScope {
public:
    explicit TempFolderScope(const std::string& folder) {
        if (const char* old = std::getenv("TEMP")) old_ = old;
        setenv("TEMP", folder.c_str(), 1);
    }
    ~TempFolderScope() {
        if (old_) {
            setenv("TEMP", old_->c_str(), 1);
        } else {
            unsetenv("TEMP");
        }
    }

private:
    std::optional<std::string> old_;
};

void sendDoubleClick(QWidget* viewport) {
    const QPoint at(5, 5);
    QMouseEvent event(QEvent::MouseButtonDblClick, at, viewport->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
}

std::vector<std::string> textsOf(const RowList& list) {
    std::vector<std::string> texts;
    for (int position = 1; position <= list.count(); ++position)
        texts.push_back(list.textAt(position));
    return texts;
}

class Session : public RunObserver {
public:
    Session(const std::vector<SoakCommand>& commands, const SoakMaterial& material)
        : commands_(commands), material_(material) {
        ExtractionSettings settings = windowExtractionSettings();
        settings.yieldBudget = std::chrono::microseconds(300);
        // The larger documents stream their rows at their turn, between the
        // two passes of which the check boxes may change.
        settings.scanAheadLimit = 4096;
        // Every yield of the window is a turn of the event loop.
        window_ = std::make_unique<TestWindow>(
            settings, [this] { return clock_ += 1000; }, this);
        // The window's own folders are made; from here on every temporary
        // file goes to the sequence's folder.
        tempScope_.emplace(temp_.path());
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
    std::optional<TempFolderScope> tempScope_;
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
    int runsWithEntries_ = 0;
    int closesDuringRuns_ = 0;
    std::vector<std::string> faults_;
};

void Session::execute(const SoakCommand& command, std::size_t index) {
    ScriptedDialogs& dialogs = window_->dialogs;
    const std::string where =
        "command " + std::to_string(index + 1) + " (" + describe(command) + ")";
    try {
        switch (command.kind) {
            case SoakKind::AddFiles:
                dialogs.openAnswers.push_back(command.answer);
                form().PushButton4->click();
                break;
            case SoakKind::AddFolder:
                dialogs.folderAnswers.push_back(command.answer.front());
                form().PushButton8->click();
                break;
            case SoakKind::AddUrl:
                dialogs.inputs.push_back(command.answer.front());
                form().PushButton5->click();
                break;
            case SoakKind::LoadUrlList:
                dialogs.openAnswers.push_back(command.answer);
                form().PushButton13->click();
                break;
            case SoakKind::Start:
                start();
                break;
            case SoakKind::ClearInputs:
                clearInputs();
                break;
            case SoakKind::RemoveInput:
                removeInput(command);
                break;
            case SoakKind::DragInput:
                dragInput(command);
                break;
            case SoakKind::ClearResults:
                sync(where.c_str());
                form().PushButton9->click();
                model_.clear();
                if (results().count() != 0) fault(where + ": rows left after Clear Results");
                break;
            case SoakKind::RemoveResultByDoubleClick:
                removeResult(command, false);
                break;
            case SoakKind::RemoveResultByDelete:
                removeResult(command, true);
                break;
            case SoakKind::SaveText:
                save(command, form().PushButton6);
                break;
            case SoakKind::SaveCommaDelimited:
                save(command, form().PushButton1);
                break;
            case SoakKind::Copy:
                form().PushButton2->click();
                break;
            case SoakKind::ToggleHrefs:
                toggle(form().Check1, true);
                break;
            case SoakKind::ToggleSrcs:
                toggle(form().Check2, false);
                break;
            case SoakKind::Escape:
                if (form().extracting()) run_.stopped = true;
                QTest::keyClick(form().ListView1, Qt::Key_Escape);
                break;
            case SoakKind::Close: {
                const bool running = form().extracting();
                form().close();
                if (running) ++closesDuringRuns_;
                if (!form().isVisible()) form().show();
                break;
            }
        }
    } catch (const std::exception& e) {
        fault(where + " threw: " + e.what());
    }
}

void Session::start() {
    if (form().extracting()) {
        form().PushButton7->click();  // ignored
        return;
    }
    ++runs_;
    run_ = Run{true, inputs().count(), 0, false, false};
    if (run_.count > 0) ++runsWithEntries_;
    form().PushButton7->click();
    const Run run = run_;
    run_.active = false;
    if (form().extracting()) fault("a run is still in progress after its start returned");
    if (run.count > 0 && !run.stopped && !run.shrank && run.last != run.count) {
        fault("run " + std::to_string(runs_) + " ended at entry " + std::to_string(run.last) +
              " of " + std::to_string(run.count) + " with no stop and no entry removed");
    }
}

void Session::onBox(const ScriptedDialogs::Box& box) {
    const std::string entry = entryOpen_ ? entries_.back().text : std::string();
    if (box.text == "URL not found") {
        if (entry != material_.addresses.back()) fault("\"URL not found\" for " + entry);
        return;
    }
    if (box.caption != kReportCaption) return;
    const bool missingFile = box.text.find("GetUrls at line 122") != std::string::npos &&
                             entry == material_.localFiles.back();
    const bool removedEntry = box.text.find("PushButton7_Click at line 112") != std::string::npos &&
                              run_.active && run_.shrank;
    if (!missingFile && !removedEntry) fault("unexpected report: " + box.text);
}

void Session::clearInputs() {
    const int before = inputs().count();
    const bool wasBusy = busy();
    form().PushButton11->click();
    const int expected = wasBusy ? before : 0;
    if (inputs().count() != expected) {
        fault("Clear List left " + std::to_string(inputs().count()) + " entries of " +
              std::to_string(before) + (wasBusy ? " while busy" : ""));
    }
    if (inputs().count() < before && run_.active) run_.shrank = true;
}

void Session::removeInput(const SoakCommand& command) {
    const int before = inputs().count();
    if (before == 0) return;
    inputs().select(1 + static_cast<int>(command.pick % static_cast<unsigned>(before)));
    const bool wasBusy = busy();
    sendDoubleClick(inputs().viewport());
    const int expected = wasBusy ? before : before - 1;
    if (inputs().count() != expected) {
        fault("double-click on the input list left " + std::to_string(inputs().count()) +
              " entries of " + std::to_string(before) + (wasBusy ? " while busy" : ""));
    }
    if (inputs().count() < before && run_.active) run_.shrank = true;
}

void Session::dragInput(const SoakCommand& command) {
    ReportListView& list = inputs();
    list.flush();
    const int count = list.count();
    if (count < 2) return;
    const int from = 1 + static_cast<int>(command.pick % static_cast<unsigned>(count));
    const int to = std::clamp(from + command.step, 1, count);
    list.scrollTo(from);
    QWidget* viewport = list.viewport();
    const QPoint a = list.visualRect(list.model()->index(from - 1, 0)).center();
    QPoint b = list.visualRect(list.model()->index(to - 1, 0)).center();
    if (!viewport->rect().contains(a)) return;
    if (!viewport->rect().contains(b)) b = a;
    std::vector<std::string> before = textsOf(list);
    const std::size_t given = next_;
    QTest::mousePress(viewport, Qt::LeftButton, {}, a);
    QTest::mouseMove(viewport, b);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, b);
    if (next_ != given) return;  // other commands came in between
    std::vector<std::string> after = textsOf(list);
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    if (before != after)
        fault("a drag changed the entries of the input list, not only their order");
}

void Session::removeResult(const SoakCommand& command, bool byKey) {
    sync(byKey ? "before Delete" : "before a double-click on the results");
    ReportListView& list = results();
    const int count = list.count();
    int selected = 0;
    std::string text;
    if (count > 0) {
        list.select(1 + static_cast<int>(command.pick % static_cast<unsigned>(count)));
        selected = list.selectedPosition();
        text = list.textAt(selected);
    }
    const bool wasBusy = busy();
    if (byKey) {
        QTest::keyClick(&list, Qt::Key_Delete);
    } else {
        sendDoubleClick(list.viewport());
    }
    if (!wasBusy && selected > 0) {
        const auto at = model_.begin() + (selected - 1);
        removedTexts_[*at] = text;
        model_.erase(at);
    }
    sync(byKey ? "after Delete" : "after a double-click on the results");
}

void Session::save(const SoakCommand& command, QPushButton* button) {
    const std::string path = saves_.file(command.answer.front());
    window_->dialogs.saveAnswers.push_back(path);
    // The question comes before anything can turn the event loop.
    if (PathExists(path))
        window_->dialogs.answers.push_back(command.overwrite ? Answer::Yes : Answer::No);
    button->click();
}

void Session::toggle(QCheckBox* box, bool href) {
    box->click();
    if (!entryOpen_) return;
    (href ? entries_.back().hrefs : entries_.back().srcs).insert(box->isChecked());
}

void Session::sync(const char* when) {
    for (const std::uint64_t end = streamed(); synced_ < end; ++synced_) model_.push_back(synced_);
    if (static_cast<std::size_t>(results().count()) != model_.size()) {
        fault(std::string(when) + ": the results list holds " + std::to_string(results().count()) +
              " rows, the model " + std::to_string(model_.size()));
    }
}

void Session::entryStarted(int position, int count, const std::string& text) {
    (void)count;
    const std::string where =
        "run " + std::to_string(runs_) + ", entry " + std::to_string(position);
    if (!run_.active) fault(where + " reached outside a run the test started");
    if (position != run_.last + 1) {
        fault(where + " came after entry " + std::to_string(run_.last));
    }
    run_.last = position;
    if (position > inputs().count() || inputs().textAt(position) != text) {
        fault(where + " read \"" + text + "\", not the entry standing there");
    }
    EntryRecord entry;
    entry.run = runs_;
    entry.position = position;
    entry.text = text;
    entry.first = streamed();
    entry.hrefs = {form().Check1->isChecked()};
    entry.srcs = {form().Check2->isChecked()};
    entries_.push_back(std::move(entry));
    entryOpen_ = true;
}

void Session::entryFinished(int position, EntryOutcome outcome, const std::string& description) {
    if (!entryOpen_ || entries_.back().position != position) {
        fault("entry " + std::to_string(position) + " finished without starting");
        return;
    }
    entries_.back().end = streamed();
    entries_.back().finished = true;
    if (outcome != EntryOutcome::Read) entries_.back().outcome = description;
    entryOpen_ = false;
}

SoakResult Session::run() {
    while (next_ < commands_.size()) giveNext();
    timer_.stop();
    checkEnd();
    if (faults_.empty()) checkRows();
    SoakResult result;
    result.faults = faults_;
    result.runs = runs_;
    result.entries = static_cast<int>(entries_.size());
    result.rows = streamed();
    return result;
}

void Session::checkEnd() {
    if (form().extracting()) fault("a run is still in progress at the end");
    if (entryOpen_) fault("an entry never finished");
    if (form().mode() != PointerMode::kDefault) {
        fault("the pointer mode is " + std::to_string(form().mode()) + " at the end");
    }
    for (const std::string& name : listFolder(temp_.path())) fault("temporary file left: " + name);
    const std::set<std::string> saved = {"results.txt", "other.txt", "results.csv", "other.csv"};
    for (const std::string& name : listFolder(saves_.path())) {
        if (saved.count(name) == 0) fault("stray file beside the saved results: " + name);
    }
    const int done = window_->dialogs.countOf("Done.");
    const int empty = window_->dialogs.countOf("No URLs added.");
    if (done != runsWithEntries_ || empty != runs_ - runsWithEntries_) {
        fault(std::to_string(runs_) + " runs, " + std::to_string(runsWithEntries_) +
              " of them with entries, ended with " + std::to_string(done) + " \"Done.\" and " +
              std::to_string(empty) + " \"No URLs added.\"");
    }
    if (window_->ended != closesDuringRuns_) {
        fault(std::to_string(closesDuringRuns_) + " closes during runs, " +
              std::to_string(window_->ended) + " ends through the exit hook");
    }
}

void Session::checkRows() {
    sync("at the end");
    if (!faults_.empty()) return;
    // The text of every stream number still known: removed or standing.
    std::map<std::uint64_t, std::string> known = removedTexts_;
    const std::vector<std::string> standing = textsOf(results());
    for (std::size_t k = 0; k < model_.size(); ++k) known[model_[k]] = standing[k];

    std::uint64_t covered = 0;
    for (const EntryRecord& entry : entries_) {
        const std::string where = "run " + std::to_string(entry.run) + ", entry " +
                                  std::to_string(entry.position) + " (" + entry.text + ")";
        if (entry.first != covered) {
            fault("rows " + std::to_string(covered) + " to " + std::to_string(entry.first) +
                  " came outside any entry");
        }
        covered = entry.end;
        const std::uint64_t got = entry.end - entry.first;
        bool matched = false;
        std::string alone;
        for (bool href : entry.hrefs) {
            for (bool src : entry.srcs) {
                const std::vector<std::string>& rows = referenceRows(entry.text, href, src);
                alone.append(" ").append(std::to_string(rows.size()));
                alone.append(href ? " H" : " -").append(src ? "S" : "-");
                if (matched || rows.size() != got) continue;
                matched = true;
                for (std::size_t i = 0; i < rows.size() && matched; ++i) {
                    const auto it = known.find(entry.first + i);
                    matched = it == known.end() || it->second == rows[i];
                }
            }
        }
        if (!matched) {
            std::string seen;
            for (std::uint64_t n = entry.first; n < entry.end; ++n) {
                const auto it = known.find(n);
                seen +=
                    "\n    " + (it == known.end() ? std::string("(removed unread)") : it->second);
            }
            fault(where + " gave " + std::to_string(got) + " rows" +
                  (entry.outcome.empty() ? "" : " (" + entry.outcome + ")") +
                  "; a run of it alone gives" + alone + "; its rows:" + seen);
        }
    }
    if (covered != streamed()) {
        fault("rows " + std::to_string(covered) + " to " + std::to_string(streamed()) +
              " came after the last entry");
    }
}

}  // namespace

SoakResult runSequence(const std::vector<SoakCommand>& commands, const SoakMaterial& material) {
    Session session(commands, material);
    return session.run();
}

}  // namespace vlmk::test
