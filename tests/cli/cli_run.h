// Runs the tool in this process with its streams in files of a test folder.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/cli.h"
#include "engine/run_host.h"
#include "platform/failure.h"
#include "support/test_support.h"

namespace vlmk::test {

// Entries in a vector a test may change under a run, as the window's list
// holds them (run them through ListEntries).
struct VectorList : InputList {
    std::vector<std::string> texts;

    int count() const override { return static_cast<int>(texts.size()); }
    std::string textAt(int position) const override {
        if (position < 1 || position > count()) throw Failure("Subscript out of range");
        return texts[static_cast<std::size_t>(position - 1)];
    }
};

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Standard input holds `input`; "in", "out" and "err" in `io` are written over.
inline Outcome runTool(const std::vector<std::string>& arguments, const TempDir& io,
                       const std::string& input = "") {
    writeFile(io.file("in"), input);
    const int in = open(io.file("in").c_str(), O_RDONLY | O_CLOEXEC);
    const int out = open(io.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = open(io.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int status = RunCommandLine(arguments, CliStreams{in, out, err});
    close(in);
    close(out);
    close(err);
    return {status, readFile(io.file("out")), readFile(io.file("err"))};
}

// runTool under the window's rules: the rows of the tests of entries,
// lists, files and faults, which say which rules they hold to rather than
// lean on the default.
inline Outcome runWindowRules(std::vector<std::string> arguments, const TempDir& io,
                              const std::string& input = "") {
    arguments.insert(arguments.begin(), {"--rules", "window"});
    return runTool(arguments, io, input);
}

}  // namespace vlmk::test
