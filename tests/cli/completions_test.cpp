// The completion scripts the build writes from the option table: bash's and
// fish's are asked for completions as each shell would ask; zsh's is parsed
// and checked to name every option.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <set>
#include <sstream>

#include "cli/option_docs.h"
#include "cli/option_table.h"
#include "support/test_support.h"

namespace vlmk {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// These are the scripts the build writes under the binary folder; the last test compares their
// bytes with what the generators give now, so a build whose scripts are out of date fails there.
const std::string kBash = VLMK_BINARY_DIR "/completions/bash/vellumark-cli";
const std::string kZsh = VLMK_BINARY_DIR "/completions/zsh/_vellumark-cli";
const std::string kFish = VLMK_BINARY_DIR "/completions/fish/vellumark-cli.fish";

struct Shell {
    int status;
    std::string out;
};

// Runs `command` with /bin/sh in `folder`; its standard output and status.
Shell runIn(const std::string& folder, const std::string& command) {
    // The cd comes first so that the scripts' file completions list the test folder, and && skips
    // the command when the cd fails.
    const std::string line = "cd '" + folder + "' && " + command;
    FILE* pipe = popen(line.c_str(), "r");
    // A failed popen gives status -1 and no output, which the callers' checks for status 0 then
    // report.
    if (pipe == nullptr) return {-1, {}};
    std::string out;
    char block[4096];
    for (std::size_t n; (n = fread(block, 1, sizeof block, pipe)) > 0;) out.append(block, n);
    const int status = pclose(pipe);
    // A shell ended by a signal reports -1, which never equals a real exit status.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// A set makes the order and repeats of the shells' answers not count; bash() erases the empty line
// a blank answer leaves.
std::set<std::string> linesOf(const std::string& text) {
    std::set<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.insert(line);
    return lines;
}

// Every option-like word the scripts should offer: each long spelling and negation, plus each
// short spelling when longOnly is false; fish asked for "--" offers only long ones, so it passes
// true.
std::set<std::string> spellings(bool longOnly) {
    std::set<std::string> names;
    for (const OptionSpec& option : OptionTable()) {
        if (option.shortName != 0 && !longOnly) names.insert(ShortSpelling(option));
        names.insert(LongSpelling(option));
        if (!option.negation.empty()) names.insert("--" + std::string(option.negation));
    }
    return names;
}

class Completions : public ::testing::Test {
protected:
    // One name holds a space, so the tests see that a file candidate keeps it as one word, and
    // only b.txt begins with "b".
    void SetUp() override {
        writeFile(dir.file("a page.html"), "");
        writeFile(dir.file("b.txt"), "");
    }
    // bash's answer for the words of a command line, the last one being
    // completed, split as bash splits them (at "=" too).
    std::set<std::string> bash(const std::vector<std::string>& words) {
        std::string array;
        // Each word is quoted so it becomes one positional argument of bash -c, an empty last word
        // included.
        for (const std::string& word : words) array += " '" + word + "'";
        // Inside bash, $0 is the script and "$@" the words; with three words COMP_CWORD is 2, the
        // index of the last. _vellumark_cli fills COMPREPLY, which is printed one per line.
        const Shell shell = runIn(dir.path(),
                                  "bash --norc -c 'source \"$0\"; COMP_WORDS=(\"${@}\"); "
                                  "COMP_CWORD=$(($# - 1)); _vellumark_cli; "
                                  "printf \"%s\\n\" \"${COMPREPLY[@]}\"' '" +
                                      kBash + "'" + array);
        EXPECT_EQ(shell.status, 0);
        std::set<std::string> lines = linesOf(shell.out);
        // printf with an empty COMPREPLY still prints one newline, so no candidates would
        // otherwise come back as {""}.
        lines.erase("");
        return lines;
    }
    // fish's candidates for `line`, without their descriptions.
    std::set<std::string> fish(const std::string& line) {
        const Shell shell = runIn(
            dir.path(), "fish --no-config -c 'source " + kFish + "; complete -C \"" + line + "\"'");
        EXPECT_EQ(shell.status, 0);
        std::set<std::string> candidates;
        for (const std::string& candidate : linesOf(shell.out)) {
            // Without a tab find gives npos, and substr(0, npos) keeps the whole line.
            candidates.insert(candidate.substr(0, candidate.find('\t')));
        }
        return candidates;
    }
    TempDir dir;
};

using Words = std::set<std::string>;

TEST_F(Completions, BashCompletesOptionsTheirValuesAndFiles) {
    EXPECT_EQ(bash({"vellumark-cli", "-"}), spellings(false));
    EXPECT_EQ(bash({"vellumark-cli", "--li"}), Words{"--list"});
    EXPECT_EQ(bash({"vellumark-cli", "--no"}), (Words{"--no-href", "--no-src"}));
    EXPECT_EQ(bash({"vellumark-cli", "--resolve", ""}), (Words{"browser", "plain"}));
    // bash splits "--resolve=b" into "--resolve", "=" and "b", so the script must look two words
    // back to find the option.
    EXPECT_EQ(bash({"vellumark-cli", "--resolve", "=", "b"}), Words{"browser"});
    // Completed as one word, the candidate keeps its "--resolve=" prefix.
    EXPECT_EQ(bash({"vellumark-cli", "--resolve=p"}), Words{"--resolve=plain"});
    // These options take values with no fixed set, so nothing is offered, not even files.
    EXPECT_EQ(bash({"vellumark-cli", "-j", ""}), Words{});
    EXPECT_EQ(bash({"vellumark-cli", "--timeout", ""}), Words{});
    const Words files{"a page.html", "b.txt"};
    EXPECT_EQ(bash({"vellumark-cli", ""}), files);
    EXPECT_EQ(bash({"vellumark-cli", "-0l", ""}), files);
    EXPECT_EQ(bash({"vellumark-cli", "--output", "b"}), Words{"b.txt"});
    // After "--" every word is an entry.
    EXPECT_EQ(bash({"vellumark-cli", "--", "--"}), Words{});
    EXPECT_EQ(bash({"vellumark-cli", "--", "a"}), Words{"a page.html"});
}

TEST_F(Completions, FishCompletesOptionsTheirValuesAndFiles) {
    EXPECT_EQ(fish("vellumark-cli --"), spellings(true));
    EXPECT_EQ(fish("vellumark-cli --resolve "), (Words{"browser", "plain"}));
    EXPECT_EQ(fish("vellumark-cli -j "), Words{});
    EXPECT_EQ(fish("vellumark-cli --list "), (Words{"a page.html", "b.txt"}));
}

TEST_F(Completions, ZshParsesItsScriptAndItNamesEveryOption) {
    // zsh -n parses the script without running it; status 0 means it has no syntax error.
    EXPECT_EQ(runIn(dir.path(), "zsh -n " + kZsh).status, 0);
    const std::string script = readFile(kZsh);
    EXPECT_TRUE(script.starts_with("#compdef vellumark-cli\n"));
    for (const std::string& name : spellings(false)) {
        // Each spelling must appear just before its bracketed description, directly or after "+"
        // or "=".
        EXPECT_TRUE(script.find(name + "[") != std::string::npos ||
                    script.find(name + "+[") != std::string::npos ||
                    script.find(name + "=[") != std::string::npos)
            << name;
    }
    // The installed scripts are the ones the table makes now.
    EXPECT_EQ(script, ZshCompletion());
    EXPECT_EQ(readFile(kBash), BashCompletion());
    EXPECT_EQ(readFile(kFish), FishCompletion());
}

}  // namespace
}  // namespace vlmk
