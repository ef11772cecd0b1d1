#include <malloc.h>
#include <pthread.h>

#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli.h"
#include "platform/tempfile.h"

namespace {

// Ends the tool on Ctrl-C, hang-up or termination without leaving temporary
// downloads or half-written result files: a thread waits for those signals
// (blocked everywhere else), removes the files, then lets the signal end the
// process as it would have.
void removeFilesOnSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, signal);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals] {
        int signal = 0;
        if (sigwait(&signals, &signal) != 0) return;
        vlmk::RemoveAllTempFiles();
        std::signal(signal, SIG_DFL);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, signal);
        pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
        raise(signal);
    }).detach();
}

}  // namespace

int main(int argc, char** argv) {
    // A closed reader of standard output ends the tool quietly, with success.
    std::signal(SIGPIPE, SIG_IGN);
    removeFilesOnSignals();
    // Row and document blocks come and go by the thousand; keeping freed
    // memory in the heap spares the kernel zeroing fresh pages for each one.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_TOP_PAD, 16 << 20);
    return vlmk::RunCommandLine(std::vector<std::string>(argv + 1, argv + argc));
}
