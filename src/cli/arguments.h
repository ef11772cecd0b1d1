// The command line of vellumark-cli: options and entries. The options are
// the rows of option_table.h; this is the parser they drive.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/extraction.h"

namespace vlmk {

// An entry of the command line, or an -l list.
struct EntryInput {
    enum class Kind { Entry, List };
    Kind kind = Kind::Entry;
    std::string text;  // the entry, or the list's name ("-": the input descriptor)

    bool operator==(const EntryInput&) const = default;
};

struct Options {
    bool href = true;
    bool src = false;
    int jobs = 4;
    long timeout = 60;  // seconds
    std::optional<std::string> textFile;
    std::optional<std::string> csvFile;
    bool nulEnds = false;
    // Standard output only: each row preceded by its document and a tab;
    // JSON Lines; each row printed the first time only.
    bool withSource = false;
    bool json = false;
    bool unique = false;
    // The browser's rules (the links a browser follows, as it resolves
    // them) or the window's byte rules.
    LinkRules rules = LinkRules::Browser;
    // --attr: more attributes whose values are links (lower case), under
    // the browser rules.
    std::vector<std::string> attributes;
    // Lines said on standard error before the run (an old spelling used).
    std::vector<std::string> notices;
    // --files: print the entries that would be read instead of reading them.
    bool listOnly = false;
    // In command-line order: the entries (never empty texts, names as given;
    // see entry_names.h) and the -l lists, whose lines stand where the
    // option stands. The lists are read as the run goes (entry_stream.h).
    std::vector<EntryInput> inputs;

    bool operator==(const Options&) const = default;
};

// The command line is wrong, or help or the version was asked for.
struct UsageError {
    std::string message;   // one line naming the problem; empty when asked
    bool help = false;     // --help: the help text goes to standard output
    bool version = false;  // --version: the version goes to standard output
};

// Parses `arguments` (without the program name); lists are named, not read.
// Long options take their value as "--name=value" or as the next argument;
// short ones bundle ("-0j2", "-lurls.txt"); "--" ends the options. Throws
// UsageError for a wrong command line.
Options ParseArguments(const std::vector<std::string>& arguments);

}  // namespace vlmk
