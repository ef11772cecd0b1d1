// The command line of vellumark-cli: options and entries. The options are
// the rows of option_table.h; this is the parser they drive.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vlmk {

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
    // Rows are the addresses a browser follows (browser_resolve.h) instead
    // of the rows of the window's rules.
    bool resolveBrowser = false;
    // --files: print the entries that would be read instead of reading them.
    bool listOnly = false;
    // In command-line order, each -l list's entries where the option stands;
    // never empty texts. Names are as given (see entry_names.h).
    std::vector<std::string> entries;
    // For each of `entries`: true for a line of an -l list, false for an
    // entry of the command line itself.
    std::vector<bool> listed;

    bool operator==(const Options&) const = default;
};

// The command line is wrong, or help or the version was asked for.
struct UsageError {
    std::string message;   // one line naming the problem; empty when asked
    bool help = false;     // --help: the help text goes to standard output
    bool version = false;  // --version: the version goes to standard output
};

// Parses `arguments` (without the program name), reading -l lists as it
// meets them ("-l -" reads the descriptor `input`). Long options take their
// value as "--name=value" or as the next argument; short ones bundle
// ("-0j2", "-lurls.txt"); "--" ends the options. Throws UsageError for a
// wrong command line, and vlmk::Failure naming the list for a list that
// cannot be read (see list_file.h).
Options ParseArguments(const std::vector<std::string>& arguments, int input);

}  // namespace vlmk
