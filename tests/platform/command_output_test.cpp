/*
 * Checks GetCommandOutput, which runs a program with its arguments passed straight to it with no
 * shell, gives it /dev/null as input, and returns what it wrote to standard output, standard error
 * or both through one pipe. It also checks the ping helpers PingArguments, IsValidPingHost and
 * OutputShowsReply. The fixture counts this process's open descriptors before and after each test
 * and then checks that no child is left. Every capture must therefore close its pipe and reap its
 * child, even when the yield callback throws. A program that cannot start returns
 * kCommandStartFailure, while asking for neither stream throws a Failure before anything runs.
 */
#include "platform/command_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "support/test_support.h"

namespace vlmk {
namespace {

using Arguments = std::vector<std::string>;

// Counts the entries of /proc/self/fd, which include . and .., and the descriptor that opendir
// itself holds while reading. These extras are the same on every call, so only the difference
// between two counts means anything. If /proc cannot be opened, the count is 0.
int openDescriptorCount() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) ++count;
        closedir(dir);
    }
    return count;
}

// Every capture must close what it opened and wait for its child: after each
// test this process holds the same descriptors as before and has no child,
// running or finished.
class CommandOutputTest : public ::testing::Test {
protected:
    void SetUp() override { descriptors_ = openDescriptorCount(); }
    void TearDown() override {
        EXPECT_EQ(openDescriptorCount(), descriptors_) << "a descriptor was left open";
        // errno is cleared first, so ECHILD proves that waitpid found no child at all, not merely
        // none that had finished. WNOHANG keeps a still-running child from blocking the check.
        errno = 0;
        EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child was left behind";
        EXPECT_EQ(errno, ECHILD);
    }

private:
    int descriptors_ = 0;
};

TEST_F(CommandOutputTest, CapturesTheRequestedStreams) {
    // Writes out to standard output, then err to standard error, then more to standard output
    // again. When both streams share one pipe, that order must come back as written.
    const std::string both = "printf out; printf err >&2; printf more";
    // Counts the shell's descriptors that lead into the capture pipe.
    const std::string pipeHolders =
        "p=$(readlink /proc/$$/fd/1); n=0;"
        "for f in /proc/$$/fd/*; do [ \"$(readlink $f)\" = \"$p\" ] && n=$((n+1)); done;"
        "printf '%s %s' \"$(readlink /proc/$$/fd/0)\" $n";
    struct Case {
        const char* what;
        std::string program;
        Arguments arguments;
        bool standardOutput;
        bool standardError;
        std::string expected;
    };
    // printf reuses its format for each of the eight arguments after it, so each becomes one field
    // ending in "|". The last argument is empty, which gives the closing "||". No shell runs, so
    // $HOME, *, backquotes and ; arrive unexpanded.
    const Case cases[] = {
        {"a program by its path", "/bin/echo", {"hello", "world"}, true, false, "hello world\n"},
        {"a program found along PATH", "echo", {"hello"}, true, false, "hello\n"},
        {"both streams into one pipe, in order", "/bin/sh", {"-c", both}, true, true, "outerrmore"},
        {"standard output alone", "/bin/sh", {"-c", both}, true, false, "outmore"},
        {"standard error alone", "/bin/sh", {"-c", both}, false, true, "err"},
        {"arguments passed literally, no shell",
         "printf",
         {"%s|", "a b", "$HOME", "*", "`id`", "x;y", "'q'", "\"d\"", ""},
         true,
         false,
         "a b|$HOME|*|`id`|x;y|'q'|\"d\"||"},
        {"the exit status does not matter",
         "/bin/sh",
         {"-c", "printf x; exit 3"},
         true,
         false,
         "x"},
        {"no output", "true", {}, true, true, ""},
        {"bytes kept as they are",
         "printf",
         {"\\303\\251\\377\\000z"},
         true,
         false,
         std::string("\xC3\xA9\xFF\0z", 5)},
        {"standard input is /dev/null", "/bin/sh", {"-c", "cat; printf end"}, true, false, "end"},
        // Only the redirected descriptors reach the child: the pipe's own ends
        // are closed on exec.
        {"the child holds the pipe once",
         "/bin/sh",
         {"-c", pipeHolders},
         true,
         false,
         "/dev/null 1"},
        {"the child holds the pipe twice",
         "/bin/sh",
         {"-c", pipeHolders},
         true,
         true,
         "/dev/null 2"},
    };
    // In the two pipeHolders cases, "/dev/null 1" means the shell's input is /dev/null and only
    // descriptor 1 leads into the pipe. When standard error is captured too, descriptor 2 also
    // leads there, which gives 2.
    for (const Case& c : cases) {
        EXPECT_EQ(GetCommandOutput(c.program, c.arguments, c.standardOutput, c.standardError),
                  c.expected)
            << c.what;
    }
}

// A descriptor this process holds open without close-on-exec (a socket of a
// download in flight, say) stays here: the child has its three standard ones.
TEST_F(CommandOutputTest, NoOtherDescriptorReachesTheChild) {
    // Opened without O_CLOEXEC, so only the capture's own descriptor handling can keep it out of
    // the child. The shell's listing must show just 0, 1 and 2.
    const int inheritable = open("/dev/null", O_RDONLY);
    ASSERT_GE(inheritable, 0);
    const std::string listing = GetCommandOutput("/bin/sh", {"-c", "ls /proc/$$/fd"}, true, true);
    close(inheritable);
    EXPECT_EQ(listing, "0\n1\n2\n");
}

TEST_F(CommandOutputTest, LongOutputComesWholeAndInOrderWithAYieldPerRead) {
    std::string expected;
    char line[16];
    // 5000 lines of six bytes each make 30000 bytes. At most 1024 bytes per read means at least 29
    // full reads plus the read that meets the end, so the minimum is 30 yields.
    for (int i = 0; i < 5000; ++i) {
        std::snprintf(line, sizeof line, "%05d\n", i);
        expected += line;
    }
    int yields = 0;
    std::string output = GetCommandOutput(
        "/bin/sh", {"-c", "i=0; while [ $i -lt 5000 ]; do printf '%05d\\n' $i; i=$((i+1)); done"},
        true, false, [&yields] { ++yields; });
    EXPECT_EQ(output, expected);
    // Reads take at most 1024 bytes, and the read that meets the end of the
    // output has its own yield.
    EXPECT_GE(yields, static_cast<int>(expected.size() / 1024) + 1);
}

TEST_F(CommandOutputTest, YieldComesBeforeTheFirstRead) {
    // A command with no output still gets exactly one yield, so the callback runs before the first
    // read and not only when data arrives.
    int yields = 0;
    EXPECT_EQ(GetCommandOutput("true", {}, true, false, [&yields] { ++yields; }), "");
    EXPECT_EQ(yields, 1);
}

TEST_F(CommandOutputTest, AProgramThatCannotStartGivesTheFailureText) {
    test::TempDir dir;
    test::writeFile(dir.file("not-executable"), "#!/bin/sh\necho ran\n");
    ASSERT_EQ(chmod(dir.file("not-executable").c_str(), 0644), 0);
    // Each of these fails to start: a name not on PATH, a missing path, a file without execute
    // bits, a folder, an empty name, and a name holding a space, which is taken as one program
    // name rather than split. Each returns the failure text and none throws.
    for (const std::string& program :
         {std::string("vlmk-no-such-program"), dir.file("missing"), dir.file("not-executable"),
          dir.path(), std::string(), std::string("/bin/echo hello")}) {
        EXPECT_EQ(GetCommandOutput(program, {"hello"}, true, true), kCommandStartFailure)
            << "'" << program << "'";
    }
}

TEST_F(CommandOutputTest, NoStreamThrowsAndStartsNothing) {
    test::TempDir dir;
    const std::string marker = dir.file("started");
    // Asking for neither stream throws before any child starts, so the marker file the command
    // would touch must not exist afterwards.
    try {
        GetCommandOutput("/bin/sh", {"-c", "touch \"$0\"", marker}, false, false);
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_STREQ(failure.what(), "Invalid procedure call or argument");
    }
    struct stat info;
    EXPECT_NE(stat(marker.c_str(), &info), 0) << "the command ran";
}

// The yield throws on its first call. The fixture's TearDown then shows the pipe was still closed
// and the child still reaped despite the exception.
TEST_F(CommandOutputTest, AThrowingYieldStillClosesThePipeAndWaits) {
    EXPECT_THROW(GetCommandOutput("/bin/sh", {"-c", "printf x"}, true, false,
                                  [] { throw std::runtime_error("stop"); }),
                 std::runtime_error);
}

TEST(CommandOutput, PingArgumentsAskForOneRequest) {
    // One request through -c 1, a bounded wait through -W 3, and -- so the host can never be read
    // as an option.
    EXPECT_EQ(PingArguments("127.0.0.1"), (Arguments{"-c", "1", "-W", "3", "--", "127.0.0.1"}));
}

TEST(CommandOutput, PingHosts) {
    struct Case {
        std::string host;
        bool valid;
    };
    // Names, IPv4 and IPv6 forms are accepted. Empty text, text starting with '-', and text
    // holding a blank, tab, newline, DEL or NUL byte are refused.
    const Case cases[] = {
        {"127.0.0.1", true},
        {"localhost", true},
        {"::1", true},
        {"host-1.test", true},
        {"", false},
        {"-f", false},
        {"-", false},
        {"a b", false},
        {" 127.0.0.1", false},
        {"a\tb", false},
        {"127.0.0.1\n", false},
        {"a\x7F", false},
        {std::string("a\0b", 3), false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidPingHost(c.host), c.valid) << "'" << c.host << "'";
}

TEST(CommandOutput, ReplyMarker) {
    struct Case {
        const char* what;
        const char* output;
        bool reply;
    };
    // A reply is recognised by "bytes from" or "bytes=" in any letter case.
    const Case cases[] = {
        {"reply line",
         "PING 127.0.0.1 (127.0.0.1) 56(84) bytes of data.\n"
         "64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=0.045 ms\n",
         true},
        {"reply with size as bytes=", "Reply from 127.0.0.1: bytes=32 time<1ms TTL=128", true},
        {"other letter case", "Reply from 127.0.0.1: Bytes=32", true},
        {"upper case", "64 BYTES FROM 127.0.0.1", true},
        {"header and statistics only",
         "PING 127.0.0.1 (127.0.0.1) 56(84) bytes of data.\n\n"
         "--- 127.0.0.1 ping statistics ---\n"
         "1 packets transmitted, 0 received, 100% packet loss\n",
         false},
        {"unknown host", "ping: nohost.test: Name or service not known\n", false},
        {"unreachable", "From 10.0.0.1 icmp_seq=1 Destination Host Unreachable\n", false},
        {"program missing", kCommandStartFailure, false},
        {"nothing", "", false},
        {"words apart", "bytes = 32, bytes  from", false},
    };
    for (const Case& c : cases) EXPECT_EQ(OutputShowsReply(c.output), c.reply) << c.what;
}

}  // namespace
}  // namespace vlmk
