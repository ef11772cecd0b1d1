// The option table holds the parser, --help, the manual page and the README
// together: every option of the table parses in each of its spellings and
// appears in every text, and nothing parses or is described that is not in
// the table.
#include "cli/option_table.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

#include "cli/arguments.h"
#include "cli/option_docs.h"
#include "support/test_support.h"

namespace vlmk {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// Every spelling the table defines: "-l", "--list", "--no-href", ...
std::set<std::string> tableSpellings() {
    // Builds a sorted set with repeats merged: the short spelling only when shortName is nonzero,
    // the long spelling of each option, and the negation with "--" in front when there is one.
    // Every text below is compared with this set.
    std::set<std::string> names;
    for (const OptionSpec& option : OptionTable()) {
        if (option.shortName != 0) names.insert(ShortSpelling(option));
        names.insert(LongSpelling(option));
        if (!option.negation.empty()) names.insert("--" + std::string(option.negation));
    }
    return names;
}

// The long options ("--word") named anywhere in `text`.
std::set<std::string> longOptionsIn(const std::string& text) {
    std::set<std::string> names;
    // Group 1 must be the start of the text or a character that is neither a hyphen nor a word
    // character. So "use --rules x" yields "--rules", while "a--b", "---x", a bare "--" and
    // "--Rules" yield nothing.
    const std::regex option(R"((^|[^-\w])(--[a-z][a-z0-9-]*))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
         it != std::sregex_iterator(); ++it) {
        // Only group 2 is kept, so the character matched before the option is dropped.
        names.insert((*it)[2]);
    }
    return names;
}

// Keeps the "--" names and drops short ones such as "-l", for texts that name only long options.
std::set<std::string> longOnly(const std::set<std::string>& names) {
    std::set<std::string> out;
    for (const std::string& name : names) {
        if (name.starts_with("--")) out.insert(name);
    }
    return out;
}

// A parse that must succeed, or ask for help or the version.
struct Parsed {
    Options options;
    bool asked = false;
};

// A help or version request surfaces as a UsageError with that flag set. Any other refusal records
// a failure and still returns, so the caller's loop goes on. In both cases asked is true and the
// options are the defaults, which callers must not compare.
Parsed parse(const std::vector<std::string>& arguments) {
    try {
        return {ParseArguments(arguments), false};
    } catch (const UsageError& error) {
        if (!error.help && !error.version) {
            ADD_FAILURE() << ::testing::PrintToString(arguments) << ": " << error.message;
        }
        return {{}, true};
    }
}

// The message of a parse that must fail.
std::string refusal(const std::vector<std::string>& arguments) {
    // Fails the test when the arguments parse, or when the refusal is a help or version request;
    // the message is returned so the caller can compare its text.
    try {
        ParseArguments(arguments);
    } catch (const UsageError& error) {
        EXPECT_FALSE(error.help || error.version) << ::testing::PrintToString(arguments);
        return error.message;
    }
    // Reached only when ParseArguments threw nothing.
    ADD_FAILURE() << ::testing::PrintToString(arguments) << " parsed";
    return {};
}

// dir gives File-valued options a real, writable path for each test.
class OptionTableTest : public ::testing::Test {
protected:
    // Values each kind of option takes, two that differ where there are two.
    std::vector<std::string> valuesOf(const OptionSpec& option) {
        // Number options yield their low and high bounds as text; a range of 1 to 8 would give "1"
        // and "8". File yields one value, so that option is checked against the defaults instead
        // of against a second value.
        switch (option.value) {
            case ValueKind::None:
                return {};
            case ValueKind::File:
                return {dir.file("out.txt")};
            case ValueKind::Number:
                return {std::to_string(option.low), std::to_string(option.high)};
            case ValueKind::Text:
                return {"data-a", "b"};
            case ValueKind::Choice:
                return {option.choices.begin(), option.choices.end()};
        }
        // Only a ValueKind outside the listed cases reaches here; the empty list then trips the
        // ASSERT_FALSE on byValue.
        return {};
    }
    TempDir dir;
};

TEST_F(OptionTableTest, EveryOptionParsesInEachOfItsSpellingsAndHasAnEffect) {
    // The defaults come from an empty command line.
    const Options defaults = parse({}).options;
    for (const OptionSpec& option : OptionTable()) {
        SCOPED_TRACE(LongSpelling(option));
        // An empty argument marks a flag that takes no value.
        if (option.argument.empty()) {
            std::vector<std::vector<std::string>> spellings{{LongSpelling(option)}};
            if (option.shortName != 0) {
                spellings.push_back({ShortSpelling(option)});
                // Bundled with another flag, first and last.
                spellings.push_back({std::string("-") + option.shortName + "0"});
                spellings.push_back({std::string("-0") + option.shortName});
            }
            const Parsed first = parse(spellings.front());
            for (const auto& spelling : spellings) {
                const Parsed again = parse(spelling);
                EXPECT_EQ(again.asked, first.asked) << spelling[0];
                // The options of bundles differ from the plain form by -0's effect, so for them
                // only asked is compared. A '0' anywhere in the first word is what picks them out.
                if (!first.asked && spelling[0].find('0') == std::string::npos) {
                    EXPECT_TRUE(again.options == first.options) << spelling[0];
                }
            }
            // A flag with a negation may be on by default, so the test only requires that the
            // negation differs from the flag; other flags must differ from the defaults, unless
            // they ask for help or the version.
            if (!option.negation.empty()) {
                const Parsed off = parse({"--" + std::string(option.negation)});
                EXPECT_FALSE(off.options == first.options) << "the negation changes nothing";
            } else if (!first.asked) {
                EXPECT_FALSE(first.options == defaults) << "the option changes nothing";
            }
            continue;
        }
        std::vector<Options> byValue;
        for (const std::string& value : valuesOf(option)) {
            // Four spellings per value: "--x v", "--x=v" and, with a short name, "-X v" and "-Xv";
            // each must equal the first.
            std::vector<std::vector<std::string>> spellings{{LongSpelling(option), value},
                                                            {LongSpelling(option) + "=" + value}};
            if (option.shortName != 0) {
                spellings.push_back({ShortSpelling(option), value});
                spellings.push_back({ShortSpelling(option) + value});
            }
            const Options first = parse(spellings.front()).options;
            for (const auto& spelling : spellings) {
                EXPECT_TRUE(parse(spelling).options == first) << spelling[0];
            }
            byValue.push_back(first);
        }
        ASSERT_FALSE(byValue.empty());
        // With two or more values, the first and the last must give different options. With one
        // value, as for File, that value must differ from the defaults.
        if (byValue.size() > 1) {
            EXPECT_FALSE(byValue.front() == byValue.back()) << "the values give one result";
        } else {
            EXPECT_FALSE(byValue.front() == defaults) << "the option changes nothing";
        }
    }
}

TEST_F(OptionTableTest, NothingParsesThatIsNotInTheTable) {
    std::set<char> shortNames;
    // Long-only options add a zero shortName, which the loop below never reaches because it starts
    // at 0x21.
    for (const OptionSpec& option : OptionTable()) shortNames.insert(option.shortName);
    // Every printable ASCII character except space and '-' that is not a short name: for example
    // "-q", if absent, must be refused alone and as "-0q", and both messages name "-q".
    for (int c = 0x21; c < 0x7F; ++c) {
        if (c == '-' || shortNames.contains(static_cast<char>(c))) continue;
        const std::string name{'-', static_cast<char>(c)};
        EXPECT_EQ(refusal({name}), "unknown option " + name);
        EXPECT_EQ(refusal({"-0" + name.substr(1)}), "unknown option " + name);
    }
    for (const OptionSpec& option : OptionTable()) {
        const std::string name = LongSpelling(option);
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // For "--list" this gives "--lis", "--lists", "--LIST" and, without a negation,
        // "--no-list".
        std::vector<std::string> near{name.substr(0, name.size() - 1), name + "s", upper};
        if (option.negation.empty()) near.push_back("--no-" + name.substr(2));
        for (const std::string& wrong : near) {
            // A near miss that is itself another option's spelling, such as a prefix of a longer
            // name, would parse, so it is skipped.
            if (tableSpellings().contains(wrong)) continue;
            const std::string message = refusal({wrong});
            // Only the start of the message is pinned; what follows may name the word in any form.
            EXPECT_TRUE(message.starts_with("unknown option -")) << wrong << ": " << message;
        }
        // A flag refuses an attached value, and a negation refuses even an empty one after "=".
        if (option.argument.empty()) {
            EXPECT_EQ(refusal({name + "=1"}), name + " takes no value");
        }
        if (!option.negation.empty()) {
            EXPECT_EQ(refusal({"--" + std::string(option.negation) + "="}),
                      "--" + std::string(option.negation) + " takes no value");
        }
    }
}

TEST_F(OptionTableTest, HelpListsEveryOptionAndNoOther) {
    const std::string help = HelpText();
    std::set<std::string> listed;
    // From "  -l, --list FILE" this captures "-l, --list": the heads are spellings after exactly
    // two spaces, joined by ", ".
    const std::regex head(R"(^  (-[^\s,]+(?:, -[^\s,]+)*))");
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        // Each line of --help, not only the heads, must fit in 80 columns.
        EXPECT_LE(line.size(), 80u) << line;
        std::smatch match;
        if (!std::regex_search(line, match, head)) continue;
        std::string names = match[1];
        // Splits the head at each ", ": "-l, --list" gives "-l", then leaves "--list" for the
        // insert after the loop.
        for (std::size_t at; (at = names.find(", ")) != std::string::npos;) {
            listed.insert(names.substr(0, at));
            names.erase(0, at + 2);
        }
        listed.insert(names);
    }
    // Equality requires both directions: each table spelling appears as a head, and no head names
    // anything else. The loop after it also catches long options that are mentioned only in prose.
    EXPECT_EQ(listed, tableSpellings());
    for (const std::string& name : longOptionsIn(help)) {
        EXPECT_TRUE(tableSpellings().contains(name)) << name << " is in --help, not the table";
    }
}

// Options in roff: "\-\-list" is "--list".
std::string unescaped(std::string roff) {
    // Hyphen escapes go first, then each three-character font escape, so "\fB\-\-list\fR" becomes
    // "--list".
    for (std::size_t at; (at = roff.find("\\-")) != std::string::npos;) roff.erase(at, 1);
    for (const char* font : {"\\fB", "\\fI", "\\fR"}) {
        for (std::size_t at; (at = roff.find(font)) != std::string::npos;) roff.erase(at, 3);
    }
    return roff;
}

TEST_F(OptionTableTest, TheManualPageDescribesEveryOptionAndNoOther) {
    // With "1.2.3" filled in, no '@' may be left, so every marker was replaced; the version must
    // appear quoted.
    const std::string page =
        ManualPage(readFile(VLMK_SOURCE_DIR "/data/man/vellumark-cli.1"), "1.2.3");
    EXPECT_EQ(page.find('@'), std::string::npos) << "a marker is left";
    EXPECT_NE(page.find("\"Vellumark 1.2.3\""), std::string::npos);
    // The heads of the OPTIONS entries: the line after each ".TP".
    std::set<std::string> described;
    std::istringstream lines(unescaped(page));
    // Reset on every line, so it is true only for the single line right after ".TP".
    bool afterTp = false;
    for (std::string line; std::getline(lines, line);) {
        if (afterTp) {
            // This matches both "-l" and "--list"; a bare "--" also matches, which is why it is
            // erased below.
            const std::regex name(R"(-[-\w]+)");
            for (auto it = std::sregex_iterator(line.begin(), line.end(), name);
                 it != std::sregex_iterator(); ++it) {
                described.insert(it->str());
            }
        }
        afterTp = line == ".TP";
    }
    described.erase("--");  // the end of the options, described by hand
    EXPECT_EQ(described, tableSpellings());
    for (const std::string& name : longOptionsIn(unescaped(page))) {
        EXPECT_TRUE(tableSpellings().contains(name)) << name << " is in the page, not the table";
    }
    // The build writes the same page.
    const std::string built = readFile(VLMK_BINARY_DIR "/man/vellumark-cli.1");
    EXPECT_EQ(built,
              ManualPage(readFile(VLMK_SOURCE_DIR "/data/man/vellumark-cli.1"), VLMK_VERSION));
}

TEST_F(OptionTableTest, TheReadmeNamesEveryLongOptionAndNoOther) {
    const std::string readme = readFile(VLMK_SOURCE_DIR "/README.md");
    // The section runs from its heading to the next "\n## " or, when none follows, to the end of
    // the file, because substr with npos takes the rest.
    const std::size_t begin = readme.find("## The command-line tool");
    const std::size_t end = readme.find("\n## ", begin + 1);
    ASSERT_NE(begin, std::string::npos);
    const std::string section = readme.substr(begin, end - begin);
    const std::set<std::string> named = longOptionsIn(section);
    // Only long spellings are required here; short ones are not looked for in the README.
    for (const std::string& name : longOnly(tableSpellings())) {
        EXPECT_TRUE(named.contains(name)) << name << " is not in the README";
    }
    for (const std::string& name : named) {
        EXPECT_TRUE(tableSpellings().contains(name)) << name << " is in the README, not the table";
    }
}

// Every way of writing a command line gives what its plainest form gives.
TEST_F(OptionTableTest, BundlesAndJoinedValuesMeanTheirPlainForms) {
    const std::string list = dir.file("list.txt");
    const std::string out = dir.file("out.txt");
    // Each pair must give equal Options: the written form on the left, the plain form on the
    // right. A later repeat of -j or --href/--no-href overrides the earlier one.
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases{
        {{"-0j2"}, {"-0", "-j", "2"}},
        {{"-0j", "2"}, {"--null", "--jobs", "2"}},
        {{"-j2"}, {"--jobs=2"}},
        {{"-0l" + list}, {"--null", "--list", list}},
        {{"-l", list}, {"--list=" + list}},
        {{"-o" + out}, {"--output=" + out}},
        {{"--csv=" + out}, {"--csv", out}},
        {{"--resolve=browser"}, {"--resolve", "browser"}},
        {{"--timeout=7"}, {"--timeout", "7"}},
        {{"--href", "--no-href"}, {"--no-href"}},
        {{"-j", "3", "-j", "5"}, {"-j5"}},
        // A value may begin with a hyphen; after "--" everything is an entry.
        {{"-o", "-x"}, {"--output=-x"}},
        {{"--", "-j2", "--json"}, {"./-j2", "./--json"}},
    };
    for (const auto& [written, plain] : cases) {
        SCOPED_TRACE(::testing::PrintToString(written));
        Options a = parse(written).options;
        Options b = parse(plain).options;
        // The plain form of the "--" case has different entry strings ("./-j2"), so its inputs are
        // checked directly instead: both words become entries and --json is not applied.
        if (written.front() == "--") {
            EXPECT_EQ(a.inputs, (std::vector<EntryInput>{{EntryInput::Kind::Entry, "-j2"},
                                                         {EntryInput::Kind::Entry, "--json"}}));
            EXPECT_FALSE(a.json);
            continue;
        }
        EXPECT_TRUE(a == b);
    }
    // Lists and entries keep their command-line order, and a list given twice stays twice; "-l" +
    // path joined means the same as two words.
    EXPECT_EQ(parse({"-l", list, "b", "-l" + list}).options.inputs,
              (std::vector<EntryInput>{{EntryInput::Kind::List, list},
                                       {EntryInput::Kind::Entry, "b"},
                                       {EntryInput::Kind::List, list}}));
}

}  // namespace
}  // namespace vlmk
