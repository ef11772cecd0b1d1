#include "platform/process_start.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/tempfile.h"
#include "support/test_support.h"

namespace vlmk {
namespace {

using test::listFolder;
using test::TempDir;

// A process set up as both programs set themselves up, holding a temporary
// file when the signal comes: the file goes, and the signal still ends the
// process as it would have.
TEST(ProcessStart, ATerminatingSignalRemovesTheTemporaryFiles) {
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signal);
        TempDir dir;
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            setenv("TEMP", dir.path().c_str(), 1);
            RemoveFilesOnSignals();
            CreateTempFile(1);
            if (write(ready[1], "r", 1) != 1) std::_Exit(3);
            for (;;) pause();
        }
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        EXPECT_EQ(listFolder(dir.path()).size(), 1u);
        kill(child, signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_TRUE(listFolder(dir.path()).empty());
    }
}

}  // namespace
}  // namespace vlmk
