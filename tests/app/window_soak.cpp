// Gives a soak sequence to a fresh window: the commands and how each is
// given (see window_soak.h).
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <algorithm>

#include "platform/filesystem.h"
#include "soak_session.h"

namespace vlmk::test {
namespace {

// Sends a synchronous left double-click at (5, 5) in the viewport, with the matching global
// position.
void sendDoubleClick(QWidget* viewport) {
    const QPoint at(5, 5);
    QMouseEvent event(QEvent::MouseButtonDblClick, at, viewport->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
}

}  // namespace

// Gives one command to the window and runs the checks tied to it. Dialog answers are queued before
// the button click that opens the dialog. A command given while a run is in progress is counted.
// Any exception becomes a fault naming the command's number and description.
void SoakSession::execute(const SoakCommand& command, std::size_t index) {
    ScriptedDialogs& dialogs = window_->dialogs;
    if (form().extracting()) ++commandsDuringRuns_;
    const std::string where =
        "command " + std::to_string(index + 1) + " (" + describe(command) + ")";
    try {
        switch (command.kind) {
            case SoakKind::AddFiles:
                // Queued before the click because the dialog the button opens takes the front
                // answer.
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
                // Streamed rows enter the model before it is emptied; their texts are not kept, so
                // checkRows treats them as removed unread.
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
                copy();
                break;
            case SoakKind::ToggleHrefs:
                toggle(form().Check1, true);
                break;
            case SoakKind::ToggleSrcs:
                toggle(form().Check2, false);
                break;
            case SoakKind::Escape:
                // Marked before the key so start() does not call a run that ends early a fault.
                if (form().extracting()) run_.stopped = true;
                QTest::keyClick(form().ListView1, Qt::Key_Escape);
                break;
            // Counts a close during a run for checkEnd's exit-hook check, then shows the window
            // again if the close hid it, so later commands still have a window.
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

// Opens a Run record and clicks Start; the run happens inside the click, with later commands
// coming in through timer turns. Afterwards no run may be in progress. A run with entries that was
// neither stopped nor shrunk must have reached its last entry; stopping at 2 of 3 is a fault.
void SoakSession::start() {
    if (form().extracting()) {
        // A Start clicked during a run opens no new record and is not counted as a run.
        form().PushButton7->click();  // ignored
        return;
    }
    ++runs_;
    run_ = Run{true, inputs().count(), 0, false, false};
    if (run_.count > 0) ++runsWithEntries_;
    form().PushButton7->click();
    // The record is copied before active is cleared, so any entry reported after this point faults
    // in entryStarted.
    const Run run = run_;
    run_.active = false;
    if (form().extracting()) fault("a run is still in progress after its start returned");
    if (run.count > 0 && !run.stopped && !run.shrank && run.last != run.count) {
        fault("run " + std::to_string(runs_) + " ended at entry " + std::to_string(run.last) +
              " of " + std::to_string(run.count) + " with no stop and no entry removed");
    }
}

// Accepts "URL not found" only for the missing address. Report-caption boxes are accepted only for
// the missing local file, or for the removed-entry case while the run is active and shrank. Every
// other report faults; boxes with other captions pass.
void SoakSession::onBox(const ScriptedDialogs::Box& box) {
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

// While busy the button must leave the list as it was; otherwise the list must be empty.
void SoakSession::clearInputs() {
    const int before = inputs().count();
    const bool wasBusy = busy();
    form().PushButton11->click();
    const int expected = wasBusy ? before : 0;
    if (inputs().count() != expected) {
        fault("Clear List left " + std::to_string(inputs().count()) + " entries of " +
              std::to_string(before) + (wasBusy ? " while busy" : ""));
    }
    // Any loss of entries during a run means the run may not reach its first count.
    if (inputs().count() < before && run_.active) run_.shrank = true;
}

// Selects position pick % count + 1, so pick 9 with 4 entries selects 2, then double-clicks; one
// entry must go unless busy.
void SoakSession::removeInput(const SoakCommand& command) {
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

// Drags one entry up to two places and checks that the list still holds the same texts, only maybe
// reordered.
void SoakSession::dragInput(const SoakCommand& command) {
    ReportListView& list = inputs();
    // Flushed first so the count and row rectangles reflect pending changes.
    list.flush();
    const int count = list.count();
    if (count < 2) return;
    // Pick 10 over 4 entries gives from 3; step -2 gives to 1, and the clamp keeps to inside 1 to
    // count.
    const int from = 1 + static_cast<int>(command.pick % static_cast<unsigned>(count));
    const int to = std::clamp(from + command.step, 1, count);
    list.scrollTo(from);
    QWidget* viewport = list.viewport();
    const QPoint a = list.visualRect(list.model()->index(from - 1, 0)).center();
    QPoint b = list.visualRect(list.model()->index(to - 1, 0)).center();
    // A source point off screen skips the drag; a target off screen turns it into a press and
    // release in place.
    if (!viewport->rect().contains(a)) return;
    if (!viewport->rect().contains(b)) b = a;
    std::vector<std::string> before = textsOf(list);
    const std::size_t given = next_;
    QTest::mousePress(viewport, Qt::LeftButton, {}, a);
    QTest::mouseMove(viewport, b);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, b);
    // Mouse events can turn the event loop, and a command given then may change the list, so the
    // comparison would mean nothing.
    if (next_ != given) return;  // other commands came in between
    std::vector<std::string> after = textsOf(list);
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    if (before != after)
        fault("a drag changed the entries of the input list, not only their order");
}

// Removes one selected result by Delete or by double-click and keeps the model in step. The model
// is synced before, so it matches the list. Outside busy mode the selected row's stream number
// leaves the model and its text is kept for checkRows. The sync after then checks the count.
void SoakSession::removeResult(const SoakCommand& command, bool byKey) {
    sync(byKey ? "before Delete" : "before a double-click on the results");
    if (!faults_.empty()) return;  // the model no longer matches the list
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
        // model_[selected - 1] is the stream number of the selected row.
        const auto at = model_.begin() + (selected - 1);
        removedTexts_[*at] = text;
        model_.erase(at);
    }
    sync(byKey ? "after Delete" : "after a double-click on the results");
}

// Saves to a file in the saves folder, answering the overwrite question only if the file exists.
// With No the file must be unchanged. A quiet save must write each row plus CRLF as text, or each
// row plus a comma and then one CRLF as comma-delimited: rows a, b give "a,b,\r\n".
void SoakSession::save(const SoakCommand& command, QPushButton* button) {
    const std::string path = saves_.file(command.answer.front());
    const bool text = button == form().PushButton6;
    window_->dialogs.saveAnswers.push_back(path);
    const bool existed = PathExists(path);
    const std::string old = existed ? readFile(path) : std::string();
    // The question comes before anything can turn the event loop.
    if (existed) window_->dialogs.answers.push_back(command.overwrite ? Answer::Yes : Answer::No);
    // With no run and no other command during the save, the file must hold
    // exactly the list.
    const bool quiet = !form().extracting();
    const std::vector<std::string> rows = quiet ? textsOf(results()) : std::vector<std::string>();
    const std::size_t given = next_;
    button->click();
    if (existed && !command.overwrite) {
        if (readFile(path) != old) fault("a save answered No changed " + path);
        return;
    }
    // Skipped during a run, after other commands came in during the click, or after a fault.
    if (!quiet || next_ != given || !faults_.empty()) return;
    std::string expected;
    for (const std::string& row : rows) expected += row + (text ? "\r\n" : ",");
    if (!text) expected += "\r\n";
    if (!PathExists(path) || readFile(path) != expected) {
        fault("the file saved to " + path + " does not hold the " + std::to_string(rows.size()) +
              " rows of the list");
    }
}

// Checks the copy when no run is on and no other command came in: each row plus CRLF, or the
// clipboard unchanged for an empty list.
void SoakSession::copy() {
    // With no run and no other command during the copy, the clipboard must
    // hold exactly the list (an empty list leaves it as it was).
    const bool quiet = !form().extracting();
    const std::vector<std::string> rows = quiet ? textsOf(results()) : std::vector<std::string>();
    const std::string before = window_->clipboard.text();
    const std::size_t given = next_;
    form().PushButton2->click();
    if (!quiet || next_ != given || !faults_.empty()) return;
    std::string expected = rows.empty() ? before : std::string();
    for (const std::string& row : rows) expected += row + "\r\n";
    if (window_->clipboard.text() != expected) {
        fault("the clipboard does not hold the " + std::to_string(rows.size()) +
              " rows of the list");
    }
}

// Clicks the box and adds its new state to the open entry's set, so checkRows also tries the
// reference under that state.
void SoakSession::toggle(QCheckBox* box, bool href) {
    box->click();
    if (!entryOpen_) return;
    (href ? entries_.back().hrefs : entries_.back().srcs).insert(box->isChecked());
}

// Appends the stream numbers not yet in the model: synced_ 5 and streamed 8 add 5, 6 and 7. Then
// the list's count must equal the model's size.
void SoakSession::sync(const char* when) {
    for (const std::uint64_t end = streamed(); synced_ < end; ++synced_) model_.push_back(synced_);
    if (static_cast<std::size_t>(results().count()) != model_.size()) {
        fault(std::string(when) + ": the results list holds " + std::to_string(results().count()) +
              " rows, the model " + std::to_string(model_.size()));
    }
}

// Each sequence gets a fresh session, window and folders.
SoakResult runSequence(const SoakSequence& sequence, const SoakMaterial& material) {
    SoakSession session(sequence, material);
    return session.run();
}

}  // namespace vlmk::test
