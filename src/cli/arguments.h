// The command line of vellumark-cli: options and entries.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlmk {

extern const std::string_view kUsage;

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
};

// The command line is wrong, or help was asked for.
struct UsageError {
    std::string message;  // one line, or empty
    bool help = false;    // asked for: the usage text goes to standard output
};

// Parses `arguments` (without the program name), then reads the -l lists
// ("-l -" reads the descriptor `input`), each list's entries where the option
// stands. Before any list is read, `beforeLists` (when set) sees the options
// and the entries named on the command line; what it throws passes through.
// Throws UsageError for a wrong command line, and vlmk::Failure naming the
// list for a list that cannot be read (see list_file.h).
Options ParseArguments(const std::vector<std::string>& arguments, int input,
                       const std::function<void(const Options&)>& beforeLists = {});

}  // namespace vlmk
