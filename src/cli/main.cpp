#include <malloc.h>

#include <csignal>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "platform/process_start.h"

int main(int argc, char** argv) {
    // First, before anything opens a file.
    vlmk::ClosedStandardDescriptors closed;
    if (!vlmk::OpenStandardDescriptors(&closed)) return 2;
    vlmk::RaiseOpenFileLimit();
    // A closed reader of standard output ends the tool quietly, with success.
    std::signal(SIGPIPE, SIG_IGN);
    vlmk::RemoveFilesOnSignals();
    // Row and document blocks come and go by the thousand; keeping freed
    // memory in the heap spares the kernel zeroing fresh pages for each one.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_TOP_PAD, 16 << 20);
    return vlmk::FinishProcess(vlmk::RunCommandLine(std::vector<std::string>(argv + 1, argv + argc),
                                                    {.outputClosed = closed.output}));
}
