// Fuzzes the command-line parser of vellumark-cli. The input is split at NUL
// bytes into arguments; every list the parser names is read as the
// standard-input list ("-"), whose bytes are those after the first
// "\n--\n" of the input, so no file outside the harness is read. Whatever
// the command line, the parser either refuses it with a usage error, or
// gives options within their ranges, and entries (named, or read from a
// list) that are never empty and hold no NUL byte, or a list failure.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/arguments.h"
#include "cli/list_file.h"
#include "platform/failure.h"

namespace {

// The standard-input list, a file in memory read from its start each time.
int listDescriptor(std::string_view bytes) {
    static const int fd = memfd_create("vlmk-fuzz-list", 0);
    if (fd < 0) std::abort();
    if (ftruncate(fd, 0) != 0 ||
        pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        std::abort();
    }
    if (lseek(fd, 0, SEEK_SET) != 0) std::abort();
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view list;
    if (const std::size_t mark = input.find("\n--\n"); mark != std::string_view::npos) {
        list = input.substr(mark + 4);
        input = input.substr(0, mark);
    }
    std::vector<std::string> arguments;
    for (std::size_t begin = 0; begin <= input.size();) {
        std::size_t end = input.find('\0', begin);
        if (end == std::string_view::npos) end = input.size();
        arguments.emplace_back(input.substr(begin, end - begin));
        begin = end + 1;
    }
    if (arguments.size() == 1 && arguments[0].empty()) arguments.clear();

    const int fd = listDescriptor(list);
    vlmk::Options options;
    try {
        options = vlmk::ParseArguments(arguments);
        if (options.jobs < 1 || options.jobs > 256) std::abort();
        if (options.timeout < 1 || options.timeout > 86400) std::abort();
    } catch (const vlmk::UsageError& error) {
        // A request for help or the version has no text; any other refusal
        // says why, in one line.
        if ((error.help || error.version) != error.message.empty()) std::abort();
        if (error.message.find('\n') != std::string::npos) std::abort();
        return 0;
    }
    // Every entry, of the command line or of a list, names something.
    auto check = [](std::string&& entry) {
        if (entry.empty() || entry.find('\0') != std::string::npos) std::abort();
    };
    for (const vlmk::EntryInput& input : options.inputs) {
        if (input.kind == vlmk::EntryInput::Kind::Entry) {
            check(std::string(input.text));
            continue;
        }
        try {
            // Every list, however it was named (bundled, with "=", after
            // "-l"), is the one in memory: the parser only names lists.
            vlmk::ListFile file("-", fd);
            while (file.read(true, check) != vlmk::ListFile::Read::Ended) {
            }
        } catch (const vlmk::Failure& error) {
            // Only a list can fail, and the message names it.
            if (!std::string_view(error.what()).starts_with("-")) std::abort();
            break;
        }
    }
    return 0;
}
