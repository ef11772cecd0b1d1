// The command line, parsed into options and entries, and the usage errors
// it refuses with, each stated as the parser must give it.
#include "cli/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace vlmk {
namespace {

using Arguments = std::vector<std::string>;
using Kind = EntryInput::Kind;

// The default options with `change` made.
template <class Change>
Options with(Change change) {
    // Starts from default-constructed Options, so each case names only the fields its command line
    // changes. Every other field must still equal its default, because the cases compare whole
    // Options.
    Options options;
    change(options);
    return options;
}

// Each case pairs a command line with the Options it must give. The loop compares the whole result
// with ==, then inputs on their own, so that a mismatch in the entries prints both lists.
TEST(Arguments, CommandLinesGiveTheirOptions) {
    struct Case {
        const char* name;
        Arguments arguments;
        Options options;
    };
    const Case cases[] = {
        {"nothing: the defaults", {}, Options{}},
        {"entries and lists in their order",
         {"a.html", "-l", "list.txt", "http://127.0.0.1/", "--list=-"},
         with([](Options& o) {
             // Entries and lists keep their command-line order, whether -l, --list= or a bare word
             // named them. A list named "-" is kept as a List called "-".
             o.inputs = {{Kind::Entry, "a.html"},
                         {Kind::List, "list.txt"},
                         {Kind::Entry, "http://127.0.0.1/"},
                         {Kind::List, "-"}};
         })},
        {"the link types", {"--no-href", "--src"}, with([](Options& o) {
             o.href = false;
             o.src = true;
         })},
        {"the last of a flag and its negation counts",
         {"--src", "--no-src", "--no-href", "--href"},
         Options{}},
        {"numbers", {"-j", "256", "--timeout", "1"}, with([](Options& o) {
             o.jobs = 256;
             o.timeout = 1;
         })},
        {"the last number counts", {"-j1", "-j", "2"}, with([](Options& o) { o.jobs = 2; })},
        {"result files", {"-o", "out.txt", "--csv", "out.csv"}, with([](Options& o) {
             o.textFile = "out.txt";
             o.csvFile = "out.csv";
         })},
        {"outputs for scripts", {"-0", "--with-source", "--json", "--unique"}, with([](Options& o) {
             o.nulEnds = true;
             o.withSource = true;
             o.json = true;
             o.unique = true;
         })},
        {"the rules and more attributes, names in lower case",
         {"--rules", "window", "--rules=browser", "--attr", "SrcSet", "--attr=data-x"},
         with([](Options& o) {
             // The later "--rules=browser" overrides "window", so rules stays at its default,
             // which the next case shows is not Window. Attribute names given in mixed case are
             // stored in lower case, in the order given.
             o.attributes = {"srcset", "data-x"};
         })},
        {"the window's rules", {"--rules=window"}, with([](Options& o) {
             o.rules = LinkRules::Window;
         })},
        {"the old spelling, which says so", {"--resolve=plain"}, with([](Options& o) {
             // The old spelling sets the same rule as --rules window and also records a notice
             // that names the new spelling.
             o.rules = LinkRules::Window;
             o.notices = {"--resolve plain is an old spelling: use --rules window"};
         })},
        {"entries only", {"--files", "a"}, with([](Options& o) {
             o.listOnly = true;
             o.inputs = {{Kind::Entry, "a"}};
         })},
        {"an empty argument names nothing", {"", "a"}, with([](Options& o) {
             // An empty argument adds no entry, so only "a" remains.
             o.inputs = {{Kind::Entry, "a"}};
         })},
        {"a lone hyphen is an entry", {"-"}, with([](Options& o) {
             o.inputs = {{Kind::Entry, "-"}};
         })},
        {"after -- everything is an entry", {"--", "--json", "-j2", "--"}, with([](Options& o) {
             // Only the first "--" ends the options. A second "--" after it is an ordinary entry.
             o.inputs = {{Kind::Entry, "--json"}, {Kind::Entry, "-j2"}, {Kind::Entry, "--"}};
         })},
        {"a value that looks like an option", {"-o", "-j"}, with([](Options& o) {
             // A value taken by an option is not parsed as an option, even when it begins with a
             // hyphen.
             o.textFile = "-j";
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Options parsed = ParseArguments(c.arguments);
        // == covers every field; inputs are compared again on the next line so a failure shows the
        // two lists.
        EXPECT_TRUE(parsed == c.options) << ::testing::PrintToString(c.arguments);
        EXPECT_EQ(parsed.inputs, c.options.inputs);
    }
}

// Each command line must throw UsageError with exactly this one-line message and with neither help
// nor version set.
TEST(Arguments, WrongCommandLinesAreRefusedWithOneLine) {
    test::TempDir dir;
    const std::string file = dir.file("out.txt");
    struct Case {
        const char* name;
        Arguments arguments;
        std::string message;
    };
    // "-0x" shows that a bundle is read letter by letter: -0 is accepted and only the x is named.
    // Numbers state their allowed range in the message. Giving -o and --csv the same path is
    // refused even though each is valid on its own.
    const Case cases[] = {
        {"an unknown long option", {"--bogus"}, "unknown option --bogus"},
        {"an unknown short option in a bundle", {"-0x"}, "unknown option -x"},
        {"control characters are shown as ?", {"--a\x1b[2J"}, "unknown option --a?[2J"},
        {"a value missing", {"-j"}, "-j needs N"},
        {"a choice missing", {"--resolve"}, "--resolve needs a value"},
        {"a flag with a value", {"--json=1"}, "--json takes no value"},
        {"a negation with a value", {"--no-src=x"}, "--no-src takes no value"},
        {"a number out of its range", {"-j", "0"}, "-j: '0' is not a whole number from 1 to 256"},
        {"a number that is no number",
         {"--timeout=1s"},
         "--timeout: '1s' is not a whole number from 1 to 86400"},
        {"a choice not offered",
         {"--resolve", "fast"},
         "--resolve: 'browser' or 'plain', not 'fast'"},
        {"a result file given twice", {"-o", "a", "--output", "b"}, "--output given twice"},
        {"NUL ends with a result file",
         {"--null", "--csv", "a"},
         "--null ends the rows of standard output only: not with -o or --csv"},
        {"an output for scripts with a result file",
         {"-o", "a", "--with-source"},
         "--with-source changes standard output only: not with -o or --csv"},
        {"both result files in one",
         {"-o", file, "--csv", file},
         "-o and --csv name the same file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ParseArguments(c.arguments);
            // If ParseArguments returns instead of throwing, the case fails: every command line
            // here has to be refused.
            ADD_FAILURE() << "parsed";
        } catch (const UsageError& error) {
            EXPECT_EQ(error.message, c.message);
            EXPECT_FALSE(error.help || error.version);
        }
    }
}

// -h or -V throws UsageError with an empty message. "a -h --bogus" shows that help stops the parse
// before the unknown option is reached, and "-0V" that V in a bundle still counts.
TEST(Arguments, HelpAndVersionEndTheParse) {
    struct Case {
        Arguments arguments;
        bool help;
    };
    const Case cases[] = {
        {{"--help"}, true},
        {{"a", "-h", "--bogus"}, true},
        {{"-V"}, false},
        {{"-0V"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        try {
            ParseArguments(c.arguments);
            ADD_FAILURE() << "parsed";
        } catch (const UsageError& error) {
            EXPECT_EQ(error.message, "");
            EXPECT_EQ(error.help, c.help);
            // In every case exactly one of help and version is set.
            EXPECT_EQ(error.version, !c.help);
        }
    }
}

}  // namespace
}  // namespace vlmk
