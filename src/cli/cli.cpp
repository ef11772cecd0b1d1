#include "cli/cli.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "cli/arguments.h"
#include "cli/entry_names.h"
#include "cli/entry_stream.h"
#include "cli/option_docs.h"
#include "cli/terminal_host.h"
#include "engine/extraction.h"
#include "platform/posix_file_system.h"

namespace vlmk {
namespace {

constexpr std::string_view kProgram = "vellumark-cli: ";

ExtractionSettings settingsFor(const Options& options) {
    ExtractionSettings settings;
    settings.downloadsInFlight = options.jobs;
    // One bound for the whole wait: setting up a connection (TLS included)
    // and a transfer that stalls.
    settings.download.connectSeconds = options.timeout;
    settings.download.stallSeconds = options.timeout;
    // JSON objects name the values and, under the browser rules, the line
    // of each.
    settings.keepValues = options.json;
    settings.rules = options.rules;
    settings.attributes = options.attributes;
    settings.linkLines = options.json;
    // A WARC file stands for the documents it holds.
    settings.warcEntries = true;
    return settings;
}

// Names printed by --files go out in blocks of this many bytes.
constexpr std::size_t kNamesBlock = 1 << 16;

// --files: the entries, each ended by a line feed or a NUL byte, written as
// they are known.
int printEntries(EntryStream& entries, const Options& options, const CliStreams& streams) {
    Output out(streams.output);  // a terminal is shown no control characters
    std::string names;
    auto flush = [&] {
        out.put(names);
        out.flush();
        names.clear();
    };
    bool anyRefused = false;
    entries.setHooks({.say =
                          [&](const std::string& line) {
                              flush();
                              WriteMessage(streams.error, line);
                          },
                      .refused =
                          [&](const std::string& entry) {
                              flush();
                              WriteMessage(streams.error, std::string(kProgram) + entry + ": " +
                                                              kNoSuchEntry + "\n");
                              anyRefused = true;
                          },
                      .waiting = flush});
    try {
        for (int i = 1; entries.reach(i); ++i) {
            names += entries.textAt(i);
            names.push_back(options.nulEnds ? '\0' : '\n');
            if (names.size() >= kNamesBlock) flush();
        }
        flush();
    } catch (const OutputError& error) {
        if (error.errorNumber == EPIPE) return 0;
        WriteMessage(streams.error, std::string(kProgram) + "cannot write the entries: " +
                                        std::strerror(error.errorNumber) + "\n");
        return 1;
    } catch (const EntriesStopped& stop) {
        try {
            flush();
        } catch (const OutputError&) {
        }
        WriteMessage(streams.error, std::string(kProgram) + stop.message + "\n");
        return 2;
    }
    return entries.foldersRead() && !anyRefused ? 0 : 1;
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& arguments, const CliStreams& streams) {
    Options options;
    const PosixFileSystem files;
    std::optional<EntryStream> entries;
    try {
        options = ParseArguments(arguments);
        if (options.inputs.empty() && arguments.empty()) throw UsageError{"no entries given"};
        // Said before any list is read: the rows would go nowhere.
        const bool rowsToOutput = options.listOnly || (!options.textFile && !options.csvFile);
        if (streams.outputClosed && rowsToOutput) {
            WriteMessage(streams.error, std::string(kProgram) + "standard output is closed\n");
            return 2;
        }
        // Every list that can be opened now is, so a wrong name is said
        // before anything is read.
        entries.emplace(options.inputs, streams.input, files);
    } catch (const UsageError& error) {
        if (error.help || error.version) {
            WriteMessage(streams.output, error.help ? HelpText() : VersionText());
            return 0;
        }
        WriteMessage(streams.error, UsageErrorText(error.message));
        return 2;
    } catch (const Failure& failure) {
        WriteMessage(streams.error,
                     std::string(kProgram) + "cannot read list " + failure.what() + "\n");
        return 2;
    } catch (const std::bad_alloc&) {
        WriteMessage(streams.error, std::string(kProgram) + "out of memory reading the entries\n");
        return 2;
    }

    for (const std::string& notice : options.notices) {
        WriteMessage(streams.error, std::string(kProgram) + notice + "\n");
    }
    if (options.listOnly) return printEntries(*entries, options, streams);

    std::optional<TerminalHost> host;
    try {
        host.emplace(options, streams);
    } catch (const Failure& failure) {
        WriteMessage(streams.error,
                     std::string(kProgram) + "cannot write " + failure.what() + "\n");
        return 2;
    }
    // Rows found so far go out before the tool waits for a list's writer.
    entries->setHooks(
        {.say = [&](const std::string& line) { host->note(line); },
         .refused = [&](const std::string& entry) { host->refuse(entry, kNoSuchEntry); },
         .waiting = [&] { host->flushRows(); }});

    try {
        Extraction extraction(host->host(*entries), settingsFor(options));
        extraction.run();
        host->finish();
    } catch (const OutputError& error) {
        if (error.errorNumber == EPIPE) return 0;
        std::string kept;
        if (!error.keptIn.empty()) kept = "; the results are kept in " + error.keptIn;
        WriteMessage(streams.error, std::string(kProgram) + "cannot write results: " +
                                        std::strerror(error.errorNumber) + kept + "\n");
        return 1;
    } catch (const EntriesStopped& stop) {
        // The run ends where the entries stopped: the rows found so far stay
        // on standard output, result files are left as they were.
        try {
            host->flushRows();
        } catch (const OutputError&) {
        }
        host->note(std::string(kProgram) + stop.message + "\n");
        return 2;
    }
    return host->failed() || !entries->foldersRead() ? 1 : 0;
}

}  // namespace vlmk
