#include "cli/cli.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "cli/arguments.h"
#include "cli/entry_names.h"
#include "cli/folder_entries.h"
#include "cli/terminal_host.h"
#include "engine/extraction.h"
#include "inputs/posix_file_system.h"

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
    // JSON objects name the values, and a browser's address is made from them.
    settings.keepValues = options.json || options.resolveBrowser;
    settings.findBaseHref = options.resolveBrowser;
    return settings;
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& arguments, const CliStreams& streams) {
    Options options;
    struct OutputClosed {};
    try {
        options = ParseArguments(arguments, streams.input, [&](const Options& parsed) {
            const bool rowsToOutput = parsed.listOnly || (!parsed.textFile && !parsed.csvFile);
            if (streams.outputClosed && rowsToOutput) throw OutputClosed{};
        });
        if (options.entries.empty() && arguments.empty()) throw UsageError{};
        ResolveEntryNames(options.entries);
    } catch (const OutputClosed&) {
        WriteMessage(streams.error, std::string(kProgram) + "standard output is closed\n");
        return 2;
    } catch (const UsageError& error) {
        if (error.help) {
            WriteMessage(streams.output, kUsage);
            return 0;
        }
        std::string text;
        if (!error.message.empty()) text = std::string(kProgram) + error.message + "\n";
        WriteMessage(streams.error, text + std::string(kUsage));
        return 2;
    } catch (const CurrentFolderUnknown& failure) {
        WriteMessage(streams.error, std::string(kProgram) +
                                        "cannot determine the current folder: " + failure.what() +
                                        "\n");
        return 2;
    } catch (const Failure& failure) {
        WriteMessage(streams.error,
                     std::string(kProgram) + "cannot read list " + failure.what() + "\n");
        return 2;
    } catch (const std::bad_alloc&) {
        WriteMessage(streams.error, std::string(kProgram) + "out of memory reading the entries\n");
        return 2;
    }

    // Folders, named or listed, stand for their HTML files.
    const bool foldersRead = ExpandFolderEntries(options.entries, PosixFileSystem(), streams.error);
    if (options.listOnly) {
        std::string names;
        for (const std::string& entry : options.entries) {
            names += entry;
            names.push_back(options.nulEnds ? '\0' : '\n');
        }
        try {
            Output out(streams.output);  // a terminal is shown no control characters
            out.put(names);
            out.finish();
        } catch (const OutputError& error) {
            if (error.errorNumber == EPIPE) return 0;
            WriteMessage(streams.error, std::string(kProgram) + "cannot write the entries: " +
                                            std::strerror(error.errorNumber) + "\n");
            return 1;
        }
        return foldersRead ? 0 : 1;
    }

    std::optional<TerminalHost> host;
    try {
        host.emplace(options, streams);
    } catch (const Failure& failure) {
        WriteMessage(streams.error,
                     std::string(kProgram) + "cannot write " + failure.what() + "\n");
        return 2;
    }

    try {
        Extraction extraction(host->host(), settingsFor(options));
        extraction.PushButton7_Click();
        host->finish();
    } catch (const OutputError& error) {
        if (error.errorNumber == EPIPE) return 0;
        std::string kept;
        if (!error.keptIn.empty()) kept = "; the results are kept in " + error.keptIn;
        WriteMessage(streams.error, std::string(kProgram) + "cannot write results: " +
                                        std::strerror(error.errorNumber) + kept + "\n");
        return 1;
    }
    return host->failed() || !foldersRead ? 1 : 0;
}

}  // namespace vlmk
