// Scripted stand-ins for what a command needs from its host (src/host): they
// record what the command did and answer from scripts. No Qt.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/report.h"
#include "engine/run_host.h"
#include "host/clipboard.h"
#include "host/dialogs.h"
#include "host/pointer.h"
#include "host/row_list.h"
#include "host/settings_store.h"
#include "host/shell_opener.h"
#include "platform/filesystem.h"

namespace vlmk::test {

// Records every box and answers from scripts. A question with no scripted
// answer gets No (OK for an OK-only box); an input, file dialog or folder
// picker with none is cancelled.
class ScriptedDialogs : public Dialogs {
public:
    struct Box {
        std::string text;
        std::string caption;
        MessageButtons buttons;
        MessageIcon icon;
    };

    Answer message(const std::string& text, const std::string& caption, MessageButtons buttons,
                   MessageIcon icon) override;
    std::optional<std::string> input(const std::string& prompt, const std::string& caption,
                                     const std::string& initialText) override;
    std::vector<std::string> openFiles(const FileDialogRequest& request, bool multiSelect) override;
    std::optional<std::string> saveFile(const FileDialogRequest& request) override;
    std::optional<std::string> pickFolder(const std::string& title,
                                          const std::string& initialFolder) override;

    // The texts of the boxes shown, in order.
    std::vector<std::string> texts() const;
    // How many boxes showed exactly `text`.
    int countOf(const std::string& text) const;

    std::vector<Box> boxes;
    std::deque<Answer> answers;
    std::deque<std::optional<std::string>> inputs;
    std::deque<std::vector<std::string>> openAnswers;
    std::deque<std::optional<std::string>> saveAnswers;
    std::deque<std::optional<std::string>> folderAnswers;
    std::vector<FileDialogRequest> fileRequests;
    // multiSelect of each openFiles call.
    std::vector<bool> multiSelects;
    // Runs when a box is shown, before it is answered (a test's way to act
    // while a modal box is open).
    std::function<void(const Box&)> onMessage;
};

class RecordingShell : public ShellOpener {
public:
    bool openAddress(const std::string& address) override;
    bool openFolder(const std::string& path) override;
    std::vector<std::string> addresses;
    std::vector<std::string> folders;
};

// A clipboard in memory. The first `clearFailures` empties and the first
// `setFailures` placements fail (a negative count: all of them); `clears` and
// `sets` count the attempts.
class MemoryClipboard : public Clipboard {
public:
    bool clear() override {
        ++clears;
        if (clearFailures != 0) {
            --clearFailures;
            return false;
        }
        text_.clear();
        return true;
    }
    bool setText(const std::string& text) override {
        ++sets;
        if (setFailures != 0) {
            --setFailures;
            return false;
        }
        text_ = text;
        return true;
    }
    std::string text() const override { return text_; }

    int clearFailures = 0;
    int setFailures = 0;
    int clears = 0;
    int sets = 0;

private:
    std::string text_;
};

// Settings in a map; `failWrites` makes every put throw.
class MemorySettingsStore : public SettingsStore {
public:
    std::string get(std::string_view key, std::string_view defaultValue) const override;
    void put(std::string_view key, std::string_view value) override;
    std::map<std::string, std::string, std::less<>> values;
    bool failWrites = false;
};

// A row list over a vector. Rows are `rowHeight` pixels high and the row at
// `top` is the first one shown, which is what positionAt reads; scrollTo
// records its positions.
class VectorRowList : public RowList {
public:
    int count() const override { return static_cast<int>(rows.size()); }
    std::string textAt(int position) const override;
    void append(std::string_view text) override { rows.emplace_back(text); }
    void setTextAt(int position, std::string_view text) override;
    void remove(int position) override;
    void clear() override { rows.clear(); }
    int selectedPosition() const override { return selected; }
    void select(int position) override;
    int positionAt(int x, int y) const override;
    void scrollTo(int position) override;

    std::vector<std::string> rows;
    int selected = 0;
    int rowHeight = 10;
    int top = 1;
    std::vector<int> scrolledTo;
};

class CountingEventLoop : public EventLoop {
public:
    void yield() override { ++yields; }
    int yields = 0;
};

// Keeps every composed report.
class RecordingReporter : public Reporter {
public:
    void report(const std::string& message) override { reports.push_back(message); }
    std::vector<std::string> reports;
};

class RecordingMessages : public MessageBox {
public:
    void information(const std::string& text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

class FakePointerMode : public PointerMode {
public:
    int mode() const override { return current; }
    void setMode(int mode) override {
        current = mode;
        history.push_back(mode);
    }
    int current = kDefault;
    std::vector<int> history;
};

class FakePointerPosition : public PointerPosition {
public:
    int screenX() const override { return x; }
    int screenY() const override { return y; }
    int x = 0;
    int y = 330;
};

// Records what the list was told about its pointer, in order ("drag",
// "unset", "no drag-out").
class RecordingListPointer : public ListPointer {
public:
    void showDragPointer() override { calls.push_back("drag"); }
    void unsetPointer() override { calls.push_back("unset"); }
    void disableDragOut() override { calls.push_back("no drag-out"); }
    std::vector<std::string> calls;
};

// A folder tree in memory. Folders are named by their path without a final
// "/" ("/t", "/t/a"); a link is a folder entry whose identity is that of its
// target. Each failure scripted in `failures` (path, errno) is thrown by
// every call that examines or lists that path.
class FakeFileSystem : public FileSystem {
public:
    // Adds a folder (and the folders above it) with a fresh identity.
    void addFolder(const std::string& path, std::uint32_t attributes = 16);
    // Adds a file (and the folders above it).
    void addFile(const std::string& path, std::uint32_t attributes = 32);
    // Removes a file added by addFile.
    void removeFile(const std::string& path) { files_.erase(path); }
    // Adds a folder entry `path` that leads to the folder `target`: the same
    // identity, the target's contents.
    void addLink(const std::string& path, const std::string& target);

    bool isFolder(const std::string& path) const override;
    std::uint32_t attributes(const std::string& path) const override;
    FolderIdentity identity(const std::string& path) const override;
    std::vector<Subfolder> subfolders(const std::string& folder) const override;
    std::vector<std::string> listFiles(const std::string& folder,
                                       const std::string& pattern) const override;
    std::optional<std::uint32_t> fileAttributes(const std::string& path) const override;
    std::vector<FileEntry> files(const std::string& folder,
                                 const std::string& pattern) const override;

    std::map<std::string, int> failures;
    // Every folder path given to subfolders(), in order.
    mutable std::vector<std::string> listed;

private:
    struct Folder {
        std::uint32_t attributes = 16;
        std::uint64_t inode = 0;
        std::string target;  // the folder whose contents it shows (itself unless a link)
    };
    static std::string trim(const std::string& path);
    void failIfScripted(const std::string& path) const;
    const Folder* folder(const std::string& path) const;

    std::map<std::string, Folder> folders_;
    std::map<std::string, std::uint32_t> files_;
    std::uint64_t nextInode_ = 1;
};

}  // namespace vlmk::test
