/*
 * Expands each local folder entry into the files of its tree and keeps other entries in order.
 * WalkMessages is handed to the walk both as its Reporter and as its EventLoop. It turns every
 * walk failure into one prefixed line for the caller's `say`, and remembers that one happened.
 * ExpandFolderEntries first seeds the walk with the folder, then collects the tree's files into a
 * new vector. It returns whether any failure was reported.
 */
#include "cli/folder_entries.h"

#include "engine/report.h"
#include "walk/folder_walk.h"

namespace vlmk {
namespace {

constexpr std::string_view kProgram = "vellumark-cli: ";

// Failures of the walk, one line each.
class WalkMessages : public Reporter, public EventLoop {
public:
    explicit WalkMessages(const std::function<void(const std::string&)>& say) : say_(say) {}

    // Only the text before the first carriage return is passed on, so a report with more lines
    // still gives one line.
    void report(const std::string& message) override {
        // The report's first line is the failure's description.
        say("error while listing a folder: " + message.substr(0, message.find('\r')));
    }
    void yield() override {}
    // Always false; the walk gets no turn of an event loop here.
    bool turn() override { return false; }

    void unreadable(const std::string& folder, const std::string& description) {
        std::string name = folder;
        // One trailing slash is dropped from folder names, but "/" stays as it is.
        if (name.size() > 1 && name.back() == '/') name.pop_back();
        say("cannot read folder " + name + ": " + description);
    }

    bool failed() const { return failed_; }

private:
    void say(const std::string& text) {
        failed_ = true;
        say_(std::string(kProgram) + text + "\n");
    }

    // A reference to the caller's function, so that function must outlive these messages.
    const std::function<void(const std::string&)>& say_;
    bool failed_ = false;
};

}  // namespace

bool ExpandFolderEntries(std::vector<std::string>& entries, const FileSystem& files,
                         const std::function<void(const std::string& line)>& say) {
    WalkMessages messages(say);
    std::vector<std::string> expanded;
    expanded.reserve(entries.size());
    for (std::string& entry : entries) {
        // Only names beginning with "/" are asked about, so web addresses and empty entries never
        // reach the file system.
        if (entry.empty() || entry.front() != '/' || !files.isFolder(entry)) {
            expanded.push_back(std::move(entry));
            continue;
        }
        // The walk starts from the folder with a trailing slash; `folders` then holds what
        // GetSubDirectories2016 leaves there for AddTreeFiles to search.
        std::vector<std::string> folders{entry + "/"};
        WalkHost host{
            .files = files,
            .reporter = messages,
            .events = messages,
            .unreadable = [&](const std::string& folder, int, const std::string& description) {
                messages.unreadable(folder, description);
            }};
        GetSubDirectories2016(folders, true, host);
        Procedure proc(messages, "");
        AddTreeFiles(folders, kToolFilePattern, files, messages, proc,
                     [&](std::string&& path) { expanded.push_back(std::move(path)); });
    }
    entries = std::move(expanded);
    return !messages.failed();
}

}  // namespace vlmk
