// What a program of Vellumark (the window and the command-line tool) sets up
// as a process before anything else runs.
#pragma once

namespace vlmk {

// Which of the standard descriptors the program was started without.
struct ClosedStandardDescriptors {
    bool input = false;
    bool output = false;
    bool error = false;
};

// Opens /dev/null on any of the descriptors 0, 1 and 2 that is closed, so no
// file opened later takes a standard descriptor's number (rows written into
// a download, an error report into a result file), and records in `closed`
// (when given) which ones were. Returns false when one stays closed.
bool OpenStandardDescriptors(ClosedStandardDescriptors* closed = nullptr);

// Raises the soft limit of open files to the hard limit, so the downloads in
// flight are not bounded by a default meant for interactive shells.
void RaiseOpenFileLimit();

// Ends the program on Ctrl-C, hang-up or termination without leaving temporary
// downloads or half-written result files: a thread waits for those signals
// (blocked everywhere else), removes the files, then lets the signal end the
// process as it would have. A signal ignored at start (nohup, a shell's
// background job) stays ignored. When no thread can be started, the signals
// keep their default action. Call before any other thread starts.
void RemoveFilesOnSignals();

}  // namespace vlmk
