// What the soak's session checks: the entries a run reaches, the boxes
// shown, what a sequence leaves behind, and the rows against the model (see
// window_soak.h).
#include <algorithm>

#include "soak_reference.h"
#include "soak_session.h"

namespace vlmk::test {

// Records an entry when the run reaches it and checks that it was reached inside a run that
// start() opened. It also checks that it directly follows the last entry reached and that its text
// is the one standing at that position in the input list. A fault does not stop the record from
// being pushed, so checkRows still sees the entry.
void SoakSession::entryStarted(int position, int count, const std::string& text) {
    (void)count;
    const std::string where =
        "run " + std::to_string(runs_) + ", entry " + std::to_string(position);
    if (!run_.active) fault(where + " reached outside a run the test started");
    // run_.last starts at 0, so the first entry must be 1; after entry 3 only 4 is accepted.
    if (position != run_.last + 1) {
        fault(where + " came after entry " + std::to_string(run_.last));
    }
    run_.last = position;
    // The count test comes first so textAt is never asked for a position past the end.
    if (position > inputs().count() || inputs().textAt(position) != text) {
        fault(where + " read \"" + text + "\", not the entry standing there");
    }
    EntryRecord entry;
    entry.run = runs_;
    entry.position = position;
    entry.text = text;
    // The rows streamed so far are the stream number this entry's first row will get.
    entry.first = streamed();
    // Each set starts with the box's state now; toggle adds any later state while the entry is
    // open, so a set can hold both values.
    entry.hrefs = {form().Check1->isChecked()};
    entry.srcs = {form().Check2->isChecked()};
    entries_.push_back(std::move(entry));
    entryOpen_ = true;
}

// Closes the open entry only if it is the one at this position, stamping where its rows end. A
// description is kept only for outcomes other than Read, so an empty outcome means the entry was
// read.
void SoakSession::entryFinished(int position, EntryOutcome outcome,
                                const std::string& description) {
    if (!entryOpen_ || entries_.back().position != position) {
        fault("entry " + std::to_string(position) + " finished without starting");
        return;
    }
    entries_.back().end = streamed();
    entries_.back().finished = true;
    if (outcome != EntryOutcome::Read) entries_.back().outcome = description;
    entryOpen_ = false;
}

// Gives every remaining command at once, without waiting for timer turns; a fault moves next_ to
// the end, which ends the loop. The row check runs only when the end-state checks found nothing.
SoakResult SoakSession::run() {
    while (next_ < commands_.size()) giveNext();
    timer_.stop();
    checkEnd();
    if (faults_.empty()) checkRows();
    SoakResult result;
    result.faults = faults_;
    result.runs = runs_;
    result.entries = static_cast<int>(entries_.size());
    result.rows = streamed();
    result.commandsDuringRuns = commandsDuringRuns_;
    return result;
}

void SoakSession::checkEnd() {
    if (form().extracting()) fault("a run is still in progress at the end");
    if (entryOpen_) fault("an entry never finished");
    if (form().mode() != PointerMode::kDefault) {
        fault("the pointer mode is " + std::to_string(form().mode()) + " at the end");
    }
    if (form().cursor().shape() != Qt::ArrowCursor) fault("the window's pointer is not the arrow");
    // Every file left in the sequence's temporary folder is a fault.
    for (const std::string& name : listFolder(temp_.path())) fault("temporary file left: " + name);
    // These are the only names drawSequence gives save commands.
    const std::set<std::string> saved = {"results.txt", "other.txt", "results.csv", "other.csv"};
    for (const std::string& name : listFolder(saves_.path())) {
        if (saved.count(name) == 0) fault("stray file beside the saved results: " + name);
    }
    const int done = window_->dialogs.countOf("Done.");
    const int empty = window_->dialogs.countOf("No URLs added.");
    // Each run with entries must end with one "Done." and each empty run with one "No URLs
    // added."; for example 5 runs, 3 with entries, need 3 and 2.
    if (done != runsWithEntries_ || empty != runs_ - runsWithEntries_) {
        fault(std::to_string(runs_) + " runs, " + std::to_string(runsWithEntries_) +
              " of them with entries, ended with " + std::to_string(done) + " \"Done.\" and " +
              std::to_string(empty) + " \"No URLs added.\"");
    }
    // Every close during a run must end exactly once through the exit hook.
    if (window_->ended != closesDuringRuns_) {
        fault(std::to_string(closesDuringRuns_) + " closes during runs, " +
              std::to_string(window_->ended) + " ends through the exit hook");
    }
}

// Checks that the entries' row ranges cover the whole stream from 0 with no gap. Each entry's rows
// must match what referenceRows gives for that entry alone, under some pairing of the check-box
// states it saw. Rows whose text is no longer known count as matching.
void SoakSession::checkRows() {
    sync("at the end");
    if (!faults_.empty()) return;
    // The text of every stream number still known: removed or standing.
    std::map<std::uint64_t, std::string> known = removedTexts_;
    const std::vector<std::string> standing = textsOf(results());
    // After a clean sync the model has one stream number per standing row, so model_[k] names the
    // row at index k.
    for (std::size_t k = 0; k < model_.size(); ++k) known[model_[k]] = standing[k];

    std::uint64_t covered = 0;
    for (const EntryRecord& entry : entries_) {
        const std::string where = "run " + std::to_string(entry.run) + ", entry " +
                                  std::to_string(entry.position) + " (" + entry.text + ")";
        // Each entry must start where the previous one ended; the first must start at 0.
        if (entry.first != covered) {
            fault("rows " + std::to_string(covered) + " to " + std::to_string(entry.first) +
                  " came outside any entry");
        }
        covered = entry.end;
        const std::uint64_t got = entry.end - entry.first;
        bool matched = false;
        std::string alone;
        // Every pairing is tried: hrefs {false, true} with srcs {true} runs two references, the
        // first matching one wins.
        for (bool href : entry.hrefs) {
            for (bool src : entry.srcs) {
                const std::vector<std::string>& rows = referenceRows(entry.text, href, src);
                alone.append(" ").append(std::to_string(rows.size()));
                alone.append(href ? " H" : " -").append(src ? "S" : "-");
                // Pairings after a match are still listed in the message, for example " 12 HS 4
                // -S".
                if (matched || rows.size() != got) continue;
                matched = true;
                for (std::size_t i = 0; i < rows.size() && matched; ++i) {
                    const auto it = known.find(entry.first + i);
                    // A stream number missing from known was cleared without its text being kept,
                    // so any text is accepted there.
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
    // Rows streamed after the last entry ended belong to no entry.
    if (covered != streamed()) {
        fault("rows " + std::to_string(covered) + " to " + std::to_string(streamed()) +
              " came after the last entry");
    }
}

}  // namespace vlmk::test
