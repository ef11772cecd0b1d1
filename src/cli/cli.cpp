#include "cli/cli.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "cli/arguments.h"
#include "cli/entry_names.h"
#include "cli/folder_entries.h"
#include "cli/option_docs.h"
#include "cli/terminal_host.h"
#include "engine/extraction.h"
#include "inputs/posix_file_system.h"

namespace vlmk {
namespace {

constexpr std::string_view kProgram = "vellumark-cli: ";

void writeMessage(int fd, std::string_view text) {
    try {
        writeAll(fd, text);
    } catch (const OutputError&) {
    }
}

ExtractionSettings settingsFor(const Options& options) {
    ExtractionSettings settings;
    settings.downloadsInFlight = options.jobs;
    // One bound for the whole wait: setting up a connection (TLS included)
    // and a transfer that stalls.
    settings.download.connectSeconds = options.timeout;
    settings.download.stallSeconds = options.timeout;
    // JSON objects name the values, and a browser's address is made from them.
    settings.keepValues = options.json || options.resolveBrowser;
    settings.findBaseHref = options.resolveBrowser;
    return settings;
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& arguments, const CliStreams& streams) {
    Options options;
    // Entries of the command line that name nothing and are no web address.
    std::vector<std::string> refused;
    try {
        options = ParseArguments(arguments, streams.input);
        if (options.entries.empty() && arguments.empty()) throw UsageError{"no entries given"};
        refused = ResolveEntryNames(options.entries, options.listed);
    } catch (const UsageError& error) {
        if (error.help || error.version) {
            writeMessage(streams.output, error.help ? HelpText() : VersionText());
            return 0;
        }
        writeMessage(streams.error, UsageErrorText(error.message));
        return 2;
    } catch (const CurrentFolderUnknown& failure) {
        writeMessage(streams.error, std::string(kProgram) +
                                        "cannot determine the current folder: " + failure.what() +
                                        "\n");
        return 2;
    } catch (const Failure& failure) {
        writeMessage(streams.error,
                     std::string(kProgram) + "cannot read list " + failure.what() + "\n");
        return 2;
    } catch (const std::bad_alloc&) {
        writeMessage(streams.error, std::string(kProgram) + "out of memory reading the entries\n");
        return 2;
    }

    // Folders, named or listed, stand for their HTML files.
    const bool foldersRead =
        ExpandFolderEntries(options.entries, PosixFileSystem(), streams.error);
    if (options.listOnly) {
        for (const std::string& name : refused) {
            writeMessage(streams.error, std::string(kProgram) + name + ": " + kNoSuchEntry + "\n");
        }
        std::string names;
        for (const std::string& entry : options.entries) {
            names += entry;
            names.push_back(options.nulEnds ? '\0' : '\n');
        }
        try {
            writeAll(streams.output, names);
        } catch (const OutputError& error) {
            if (error.errorNumber == EPIPE) return 0;
            writeMessage(streams.error, std::string(kProgram) + "cannot write the entries: " +
                                            std::strerror(error.errorNumber) + "\n");
            return 1;
        }
        return foldersRead && refused.empty() ? 0 : 1;
    }

    std::optional<TerminalHost> host;
    try {
        host.emplace(options, streams);
    } catch (const Failure& failure) {
        writeMessage(streams.error,
                     std::string(kProgram) + "cannot write " + failure.what() + "\n");
        return 2;
    }

    try {
        for (const std::string& name : refused) host->refuse(name, kNoSuchEntry);
        Extraction extraction(host->host(), settingsFor(options));
        extraction.PushButton7_Click();
        host->finish();
    } catch (const OutputError& error) {
        if (error.errorNumber == EPIPE) return 0;
        std::string kept;
        if (!error.keptIn.empty()) kept = "; the results are kept in " + error.keptIn;
        writeMessage(streams.error, std::string(kProgram) + "cannot write results: " +
                                        std::strerror(error.errorNumber) + kept + "\n");
        return 1;
    }
    return host->failed() || !foldersRead ? 1 : 0;
}

}  // namespace vlmk
