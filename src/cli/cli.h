// vellumark-cli: the extraction run without a window.
//
//     vellumark-cli [OPTION...] [ENTRY...]
//
// The options are the rows of option_table.h. Each ENTRY (and each entry of
// an -l list, standing where the option stands) is processed like an entry
// of the window's input list; names of local files are made absolute first,
// and an entry of the command line that names nothing and has no scheme is
// refused rather than fetched (entry_names.h); a folder stands for the HTML
// files of its tree (folder_entries.h). Rows go to standard
// output, one per line; "URL not found" and error reports go to standard
// error naming the entry. --files prints the entries instead of reading
// them. Exit status: 0 every entry was read, 1 some entry or folder failed
// (or results could not be written), 2 usage error, unreadable list,
// unknown current folder or result file that cannot be made.
//
// The pieces: option_table.h (the options), arguments.h (command line),
// option_docs.h (help, manual page, completions), list_file.h (-l lists),
// entry_names.h (local or web), folder_entries.h (folders), terminal_host.h
// (rows, messages, progress), output.h (outputs); main.cpp sets up the
// process first (platform/process_start.h).
#pragma once

#include <string>
#include <vector>

namespace vlmk {

struct CliStreams {
    int input = 0;   // for "-l -"
    int output = 1;  // rows
    int error = 2;   // messages, progress
};

// Runs the tool with `arguments` (without the program name); returns the
// exit status.
int RunCommandLine(const std::vector<std::string>& arguments, const CliStreams& streams = {});

}  // namespace vlmk
