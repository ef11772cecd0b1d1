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

// Ends the program on a terminating signal without leaving temporary
// downloads or half-written result files, and keeps a file-size limit from
// ending it at all. Call once, before any other thread starts.
//
// Every signal whose default action ends the process gets a handler, unless
// it was ignored at start (nohup, a shell's background job) or has a handler
// already: hang-up, Ctrl-C, Ctrl-\, termination, SIGUSR1 and SIGUSR2, the
// timer signals, SIGXCPU, SIGPIPE (where not ignored), SIGIO, SIGPWR,
// SIGSTKFLT and the real-time signals. Left alone: SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGTRAP, SIGSYS and SIGABRT, which the sanitizers and fuzzers own.
// The handler only wakes a thread, which removes the files (waiting first
// for every EndingHold of platform/tempfile.h to go), then ends the process
// by the same signal, as its default action would have (a core dump
// included). When no thread can be
// started, those signals keep their default action.
//
// SIGXFSZ (a write past `ulimit -f`) does nothing but make that write fail
// with EFBIG, so it takes the path of any failed write: reported, its files
// removed.
//
// No signal is blocked or ignored: a program started later (ping, the
// browser) gets the default action of each of these signals, as a handler
// does not pass through exec, and the signal mask it was started with.
void RemoveFilesOnSignals();

// What `main` returns: `status`, unless a terminating signal handled by
// RemoveFilesOnSignals has come, whose ending may still wait for a hold;
// then it waits for that ending, so the process ends by the signal and
// never by a return that looks like success.
int FinishProcess(int status);

}  // namespace vlmk
