#include "cli/cli.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "cli/arguments.h"
#include "cli/entry_names.h"
#include "cli/terminal_host.h"
#include "engine/extraction.h"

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
    return settings;
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& arguments, const CliStreams& streams) {
    Options options;
    try {
        options = ParseArguments(arguments, streams.input);
        if (options.entries.empty() && arguments.empty()) throw UsageError{};
        ResolveEntryNames(options.entries);
    } catch (const UsageError& error) {
        if (error.help) {
            writeMessage(streams.output, kUsage);
            return 0;
        }
        std::string text;
        if (!error.message.empty()) text = std::string(kProgram) + error.message + "\n";
        writeMessage(streams.error, text + std::string(kUsage));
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

    std::optional<TerminalHost> host;
    try {
        host.emplace(options, streams);
    } catch (const Failure& failure) {
        writeMessage(streams.error,
                     std::string(kProgram) + "cannot write " + failure.what() + "\n");
        return 2;
    }

    try {
        Extraction extraction(host->host(), settingsFor(options));
        extraction.PushButton7_Click();
        host->finish();
    } catch (const OutputError& error) {
        if (error.errorNumber == EPIPE) return 0;
        writeMessage(streams.error, std::string(kProgram) + "cannot write results: " +
                                        std::strerror(error.errorNumber) + "\n");
        return 1;
    }
    return host->failed() ? 1 : 0;
}

}  // namespace vlmk
