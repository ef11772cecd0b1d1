// The command line of vellumark-cli: options and entries.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlmk {

extern const std::string_view kUsage;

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
    // Rows are the addresses a browser follows (browser_resolve.h) instead
    // of the rows of the window's rules.
    bool resolveBrowser = false;
    // --files: print the entries that would be read instead of reading them.
    bool listOnly = false;
    // In command-line order: the entries (never empty texts, names as given;
    // see entry_names.h) and the -l lists, whose lines stand where the
    // option stands. The lists are read as the run goes (entry_stream.h).
    std::vector<EntryInput> inputs;
};

// The command line is wrong, or help was asked for.
struct UsageError {
    std::string message;  // one line, or empty
    bool help = false;    // asked for: the usage text goes to standard output
};

// Parses `arguments` (without the program name); lists are named, not read.
// Throws UsageError for a wrong command line.
Options ParseArguments(const std::vector<std::string>& arguments);

}  // namespace vlmk
