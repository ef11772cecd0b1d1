// vellumark-cli: the extraction run without a window.
//
//     vellumark-cli [OPTION...] [ENTRY...]
//
// The options are the rows of option_table.h. Each ENTRY (and each entry of
// an -l list, standing where the option stands) is processed like an entry
// of the window's input list; names of local files are made absolute first,
// and an entry of the command line that names nothing and has no scheme is
// refused rather than fetched (entry_names.h); a folder stands for the HTML
// files of its tree (folder_entries.h). Lists are read as the run goes, so
// rows come before a list has ended. Rows go to standard
// output, one per line; "URL not found" and error reports go to standard
// error naming the entry. --files prints the entries instead of reading
// them. Exit status: 0 every entry was read, 1 some entry or folder failed
// (or results could not be written), 2 usage error, unreadable list (the
// run stops where the list fails, result files left as they were), unknown
// current folder, result file that cannot be made, or rows for a standard
// output that was closed at start.
//
// The pieces: option_table.h (the options), arguments.h (command line),
// option_docs.h (help, manual page, completions), entry_stream.h (the
// entries as the run takes them), list_file.h (-l lists), entry_names.h
// (local or web), folder_entries.h (folders), terminal_host.h (rows,
// messages, progress), output.h (outputs); main.cpp sets up the process
// first (platform/process_start.h).
#pragma once

#include <string>
#include <vector>

namespace vlmk {

struct CliStreams {
    int input = 0;   // for "-l -"
    int output = 1;  // rows
    int error = 2;   // messages, progress
    // The program was started with its standard output closed (`output` is
    // /dev/null then): a command line whose rows or entries would go there
    // fails before anything is read.
    bool outputClosed = false;
};

// Runs the tool with `arguments` (without the program name); returns the
// exit status.
int RunCommandLine(const std::vector<std::string>& arguments, const CliStreams& streams = {});

}  // namespace vlmk
