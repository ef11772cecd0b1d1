// A seeded soak of the window: random sequences of the window's commands,
// given while runs are under way, on the real Form1 (offscreen), with the
// dialogs, clipboard, exit hook and temporary folder the test's own.
//
// How a sequence is given. drawSequence turns a seed into a setup of the
// run's reading ahead and a list of commands, each with a number of
// event-loop turns to wait. The commands go out in order: at the top level
// one after another, and inside any command that turns the event loop (a
// run, a save, a copy, a folder walk) at its turns, once the wait of the
// command before is over. Every yield of the window is a turn (its clock is
// scripted), so about half the commands land in the middle of a run, some
// in the middle of a save inside a run.
//
// Checked during the sequence: each run's entries come in order from the
// first, each one read is the entry standing at its position at that
// moment, and a run that nobody stopped and whose list did not shrink
// reaches its last entry; Clear List and double-click in the input list
// remove nothing while the pointer is busy; a drag only reorders; a save
// or a copy with nothing else under way holds exactly the list, and a save
// answered No leaves the old file.
//
// Checked after each sequence: no run is left in progress; the pointer
// mode is 0 and the window's pointer the arrow; the temporary folder is
// empty and the save folder holds only the files saved; every close during
// a run went through the exit hook; every run ended with "Done." or "No
// URLs added."; the only "URL not found" boxes are the missing page's, and
// the only error reports are the missing file's and a run's read of an
// entry removed under it; and no row is lost or added (the results model
// below).
//
// The results model. Every row the run hands the results list is numbered
// by the list's count of appended rows (RowListModel::sinkRows), so the
// rows form one numbered stream. The test keeps the numbers of the rows
// the list should hold: before each command that removes results it adds
// the numbers appended since, checks the list's count against them, and
// applies the command's own rule ("Clear Results" empties; double-click
// and Delete remove the selected row unless the pointer is busy), noting
// the text of each row removed. A run observer records, at each entry's
// turn, the entry read (checked against the input list at that moment),
// the stream numbers its rows took, and the states each check box had
// while the entry was at hand. At the end, each entry's rows must be what a
// run of that one entry alone gives (a separate engine run, one document
// at a time, no reading ahead) for one of the check-box states it saw, and
// the list must hold exactly the model's rows: the stream less the rows
// the sequence removed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace vlmk::test {

enum class SoakKind {
    AddFiles,
    AddFolder,
    AddUrl,
    LoadUrlList,
    Start,
    ClearInputs,
    RemoveInput,  // double-click in the input list
    DragInput,
    ClearResults,
    RemoveResultByDoubleClick,
    RemoveResultByDelete,
    SaveText,
    SaveCommaDelimited,
    Copy,
    ToggleHrefs,
    ToggleSrcs,
    Escape,
    Close,
};

struct SoakCommand {
    SoakKind kind = SoakKind::Start;
    // Turns of the event loop let go by before the next command is given.
    int wait = 0;
    // What the dialog answers: files (the first the folder when several),
    // the folder, the address or the save file's name.
    std::vector<std::string> answer;
    // Picks a row: 1 + pick % count. For a drag, `step` is the move.
    unsigned pick = 0;
    int step = 0;
    // For a save onto an existing file: the answer to the overwrite question.
    bool overwrite = false;
};

std::string describe(const SoakCommand& command);

// How the run prepares documents during one sequence.
struct SoakSetup {
    int scanWorkers = -1;  // -1: one per core
    int downloadsInFlight = 4;
    // Documents larger than this are read at their turn, streaming their rows
    // between the passes of which the check boxes may change; -1: all are.
    std::int64_t scanAheadLimit = 4096;
    // Work between two turns of the event loop; 0: a turn at every chance.
    int yieldMicroseconds = 0;
};

std::string describe(const SoakSetup& setup);

struct SoakSequence {
    SoakSetup setup;
    std::vector<SoakCommand> commands;
};

// What the commands draw on: local documents (some large enough to be read
// at their turn, one missing), a folder tree, loopback pages (some slow,
// some missing) and an address-list file. Made once.
class SoakMaterial {
public:
    SoakMaterial();
    const std::string& root() const { return files_.path(); }

    std::vector<std::string> localFiles;  // full paths; the last one does not exist
    std::vector<std::string> folders;
    std::vector<std::string> addresses;  // the last one is missing (404)
    std::string addressList;

private:
    TempDir files_;
    LoopbackServer server_;
};

SoakSequence drawSequence(std::uint64_t seed, int length, const SoakMaterial& material);

struct SoakResult {
    std::vector<std::string> faults;  // empty: the sequence passed
    int runs = 0;                     // runs started
    int entries = 0;                  // entries the runs reached
    std::uint64_t rows = 0;           // rows the runs found
    int commandsDuringRuns = 0;       // commands given while a run was in progress
};

// Gives the sequence's commands to a fresh window with its setup; temporary
// files go to a folder of the sequence's own.
SoakResult runSequence(const SoakSequence& sequence, const SoakMaterial& material);

}  // namespace vlmk::test
