/*
 * Adds web addresses to the input list: one typed in a prompt, or those read from a list file.
 * PushButton13_Click accepts exactly one file and hands it to LoadListFromFile. LoadListFromFile
 * shows a message for a missing file and throws for anything that is not a regular file. Otherwise
 * it holds a TextFileSlot lease while readRegularFile streams the file in chunks into an
 * AddressListReader, whose callback appends each entry.
 */
#include "inputs/web_addresses.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "engine/address_list.h"
#include "inputs/add_files.h"
#include "platform/failure.h"
#include "platform/filesystem.h"

namespace vlmk {
namespace {

class FileDescriptor {
public:
    // Owns the descriptor from here; it is closed at destruction, also when a read throws.
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) close(fd_);
    }
    // Copying is deleted so that one descriptor is never closed twice.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Hands every entry of the regular file at `path` to `reader`, as it is
// read. Opened without blocking, so a path that became a FIFO after it was
// examined cannot hold the window up.
void readRegularFile(const std::string& path, AddressListReader& reader) {
    FileDescriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) throw systemFailure(errno);
    struct stat info;
    // fstat checks the object actually opened, not whatever the path names by now.
    if (fstat(file.get(), &info) != 0) throw systemFailure(errno);
    if (!S_ISREG(info.st_mode)) throw Failure(kNotARegularFile);
    // 1 << 16 gives a 65536-byte buffer.
    std::vector<char> buffer(std::size_t{1} << 16);
    for (;;) {
        const ssize_t got = read(file.get(), buffer.data(), buffer.size());
        if (got == 0) break;
        if (got < 0) {
            // A read interrupted by a signal is retried rather than reported.
            if (errno == EINTR) continue;
            throw systemFailure(errno);
        }
        reader.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    }
    // Reached only at end of file; a read failure throws before finish is called.
    reader.finish();
}

}  // namespace

void PushButton5_Click(const InputsHost& host) {
    Procedure proc(host.reporter, kPushButton5Location);
    std::optional<std::string> text;
    proc.step(100, [&] { text = host.dialogs.input(kAddUrlPrompt, host.appTitle, ""); });
    // A cancelled prompt or an empty answer adds nothing.
    if (proc.test(102, [&] { return !text || text->empty(); })) return;
    // The text is appended exactly as typed.
    proc.step(104, [&] { host.list.append(*text); });
}

void PushButton13_Click(const InputsHost& host) {
    Procedure proc(host.reporter, kPushButton13Location);
    FileDialogRequest request;
    proc.step(100, [&] { request.fileName = ""; });
    proc.step(102, [&] { request.fileMustExist = false; });
    proc.step(104, [&] { request.title = kAddFilesTitle; });
    proc.step(106, [&] { request.filter = kListFilter; });
    std::vector<std::string> parts;
    proc.step(108, [&] { parts = host.dialogs.openFiles(request, false); });
    if (proc.test(110, [&] { return parts.empty(); })) return;
    // 112: the parts come split already.
    if (proc.test(114, [&] { return parts.size() == 1; })) {
        std::string path;
        proc.step(116, [&] { path = parts.front(); });
        // A Failure thrown by LoadListFromFile is raised inside step 118.
        proc.step(118, [&] { LoadListFromFile(host.list, path, host); });
        return;
    }
    // Several chosen files load none, and kJustOneFile is shown instead.
    proc.step(120, [&] {
        host.dialogs.message(kJustOneFile, host.appTitle, MessageButtons::Ok, MessageIcon::None);
    });
}

void LoadListFromFile(RowList& list, const std::string& path, const InputsHost& host) {
    // A missing file gets a message, not a Failure.
    if (!PathExists(path)) {
        host.dialogs.message(kFileNotFound, host.appTitle, MessageButtons::Ok, MessageIcon::None);
        return;
    }
    // An existing path that is a folder, or whose attributes lack kAttributeNormal, is an error.
    if (!IsExistingFile(path) || !(GetAttributes(path) & kAttributeNormal)) {
        throw Failure(kNotARegularFile);
    }
    // The lease is held until the function returns, for the whole read.
    const TextFileSlot::Lease lease = host.textFile.take();
    // Entries are added as they are read: those before a failure stay.
    AddressListReader reader([&](std::string&& entry) { list.append(entry); });
    readRegularFile(path, reader);
}

}  // namespace vlmk
