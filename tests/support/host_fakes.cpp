/*
 * Test doubles for the program's host services, each recording what it was asked and answering
 * from what the test set up. ScriptedDialogs keeps every box and file request and takes answers
 * from queues, one per call; RecordingShell records opened addresses and folders;
 * MemorySettingsStore keeps values in a map and can refuse writes; VectorRowList keeps rows
 * numbered from 1, with 0 meaning no row. FakeFileSystem holds folders, files and folder links in
 * maps keyed by real path, resolves links by walking each path, and throws scripted errno
 * failures.
 */
#include "support/host_fakes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/failure.h"
#include "platform/filesystem.h"

namespace vlmk::test {

// Every box is recorded first and shown to onMessage; queued answers are used only for boxes
// offering a choice, so an Ok box never consumes one, and a choice box gets No once the queue is
// empty.
Answer ScriptedDialogs::message(const std::string& text, const std::string& caption,
                                MessageButtons buttons, MessageIcon icon) {
    boxes.push_back({text, caption, buttons, icon});
    if (onMessage) onMessage(boxes.back());
    if (!answers.empty() && buttons != MessageButtons::Ok) {
        const Answer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    return buttons == MessageButtons::Ok ? Answer::Ok : Answer::No;
}

std::optional<std::string> ScriptedDialogs::input(const std::string& prompt,
                                                  const std::string& caption,
                                                  const std::string& initialText) {
    // Input prompts are recorded as OkCancel boxes and the initial text is ignored; an empty queue
    // acts as a cancelled prompt.
    boxes.push_back({prompt, caption, MessageButtons::OkCancel, MessageIcon::None});
    (void)initialText;
    if (inputs.empty()) return std::nullopt;
    auto answer = inputs.front();
    inputs.pop_front();
    return answer;
}

std::vector<std::string> ScriptedDialogs::openFiles(const FileDialogRequest& request,
                                                    bool multiSelect) {
    // The request and the multi-select flag are recorded at the same index; no queued answer means
    // nothing was chosen.
    fileRequests.push_back(request);
    multiSelects.push_back(multiSelect);
    if (openAnswers.empty()) return {};
    auto answer = openAnswers.front();
    openAnswers.pop_front();
    return answer;
}

std::optional<std::string> ScriptedDialogs::saveFile(const FileDialogRequest& request) {
    fileRequests.push_back(request);
    if (saveAnswers.empty()) return std::nullopt;
    auto answer = saveAnswers.front();
    saveAnswers.pop_front();
    return answer;
}

std::optional<std::string> ScriptedDialogs::pickFolder(const std::string& title,
                                                       const std::string& initialFolder) {
    // Folder picks are recorded among the file requests, with the title first and the initial
    // folder third.
    fileRequests.push_back({title, "", initialFolder, ""});
    if (folderAnswers.empty()) return std::nullopt;
    auto answer = folderAnswers.front();
    folderAnswers.pop_front();
    return answer;
}

std::vector<std::string> ScriptedDialogs::texts() const {
    std::vector<std::string> result;
    for (const Box& box : boxes) result.push_back(box.text);
    return result;
}

// Counts boxes whose whole text matches exactly.
int ScriptedDialogs::countOf(const std::string& text) const {
    return static_cast<int>(std::count_if(boxes.begin(), boxes.end(),
                                          [&](const Box& box) { return box.text == text; }));
}

bool RecordingShell::openAddress(const std::string& address) {
    addresses.push_back(address);
    return true;
}

bool RecordingShell::openFolder(const std::string& path) {
    folders.push_back(path);
    return true;
}

std::string MemorySettingsStore::get(std::string_view key, std::string_view defaultValue) const {
    const auto found = values.find(key);
    return found == values.end() ? std::string(defaultValue) : found->second;
}

void MemorySettingsStore::put(std::string_view key, std::string_view value) {
    // With failWrites set every put throws before storing, so earlier values stay unchanged.
    if (failWrites) throw Failure("Permission denied");
    values[std::string(key)] = std::string(value);
}

std::string VectorRowList::textAt(int position) const {
    // Valid positions run from 1 to count().
    if (position < 1 || position > count()) throw Failure(kNoSuchRow);
    return rows[static_cast<std::size_t>(position - 1)];
}

void VectorRowList::setTextAt(int position, std::string_view text) {
    if (position < 1 || position > count()) throw Failure(kNoSuchRow);
    rows[static_cast<std::size_t>(position - 1)] = std::string(text);
}

void VectorRowList::remove(int position) {
    if (position < 1 || position > count()) throw Failure(kNoSuchRow);
    rows.erase(rows.begin() + (position - 1));
    // Removing a row can leave the selection past the end, e.g. row 3 selected of 3 and row 1
    // removed leaves 3 > 2, so it becomes 0; otherwise it is not shifted.
    if (selected > count()) selected = 0;
}

void VectorRowList::select(int position) {
    // Unlike the other methods, 0 is accepted here and clears the selection.
    if (position < 0 || position > count()) throw Failure(kNoSuchRow);
    selected = position;
}

int VectorRowList::positionAt(int, int y) const {
    if (y < 0) return 0;
    // x is ignored; with top 1 and rowHeight 16, y 40 gives 1 + 40 / 16 = 3, and a result past
    // count() gives 0.
    const int position = top + y / rowHeight;
    return position <= count() ? position : 0;
}

void VectorRowList::scrollTo(int position) {
    if (position < 1 || position > count()) throw Failure(kNoSuchRow);
    // Only records the request, so tests can check which rows were scrolled to.
    scrolledTo.push_back(position);
}

namespace {

// ASCII letters compare case-folded, so "b" sorts before "C" and a shorter prefix sorts first;
// names equal apart from case fall back to byte order, so "A" comes before "a" and the order is
// total.
bool lessIgnoringCase(const std::string& a, const std::string& b) {
    auto fold = [](unsigned char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
    };
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char x = fold(static_cast<unsigned char>(a[i]));
        const unsigned char y = fold(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

std::string parentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // Gives "/" both for a top-level path like "/x" and for a path without a slash.
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

FileSystemFailure failure(int errorNumber) {
    return FileSystemFailure(errorNumber, std::strerror(errorNumber));
}

}  // namespace

std::string FakeFileSystem::trim(const std::string& path) {
    std::string result = path;
    while (result.size() > 1 && result.back() == '/') result.pop_back();
    return result;
}

void FakeFileSystem::addFolder(const std::string& path, std::uint32_t attributes) {
    const std::string folder = trim(path);
    // Missing parents are added first, recursively, each with addFolder's default attributes.
    if (folder != "/" && !folders_.count(parentOf(folder))) addFolder(parentOf(folder));
    Folder& entry = folders_[folder];
    entry.attributes = attributes;
    // A folder added again keeps its inode, so its identity does not change; a target equal to its
    // own path marks a real folder, not a link.
    if (entry.inode == 0) entry.inode = nextInode_++;
    entry.target = folder;
}

void FakeFileSystem::addFile(const std::string& path, std::uint32_t attributes) {
    if (!folders_.count(parentOf(path))) addFolder(parentOf(path));
    files_[path] = attributes;
}

void FakeFileSystem::addLink(const std::string& path, const std::string& target) {
    if (!folders_.count(parentOf(path))) addFolder(parentOf(path));
    const Folder& to = folders_.at(trim(target));
    // A link is a folder entry with fixed attributes that shares the target's inode and target
    // path, so resolving it lands in the target's contents; the target must already exist, or at()
    // throws.
    folders_[trim(path)] = {16 | 1024, to.inode, to.target};
}

void FakeFileSystem::failIfScripted(const std::string& path) const {
    const auto found = failures.find(trim(path));
    if (found != failures.end()) throw failure(found->second);
}

// The folder a path leads to, links on the way followed.
const FakeFileSystem::Folder* FakeFileSystem::folder(const std::string& path) const {
    // Each step joins the next name to the current folder's target, not its link path, so a link
    // redirects every later step, e.g. with /b linking to /a, "/b/c" is looked up as "/a/c";
    // relative or empty paths give null.
    const std::string wanted = trim(path);
    if (wanted.empty() || wanted.front() != '/') return nullptr;
    std::string current;
    const auto root = folders_.find("/");
    if (root == folders_.end()) return nullptr;
    const Folder* entry = &root->second;
    std::size_t at = 1;
    while (at < wanted.size()) {
        std::size_t end = wanted.find('/', at);
        if (end == std::string::npos) end = wanted.size();
        current = entry->target == "/" ? std::string() : entry->target;
        current.append(1, '/').append(wanted, at, end - at);
        const auto found = folders_.find(current);
        if (found == folders_.end()) return nullptr;
        entry = &found->second;
        at = end + 1;
    }
    return entry;
}

bool FakeFileSystem::isFolder(const std::string& path) const {
    // A scripted failure makes the path count as no folder, without throwing.
    return failures.count(trim(path)) == 0 && folder(path) != nullptr;
}

std::uint32_t FakeFileSystem::attributes(const std::string& path) const {
    failIfScripted(path);
    if (const Folder* entry = folder(path)) return entry->attributes;
    if (const auto attributes = fileAttributes(path)) return *attributes;
    throw failure(ENOENT);
}

FolderIdentity FakeFileSystem::identity(const std::string& path) const {
    failIfScripted(path);
    const Folder* entry = folder(path);
    if (entry == nullptr) throw failure(ENOENT);
    // The first field is always 1, so identities differ by inode alone, and a link reports its
    // target's identity.
    return {1, entry->inode};
}

std::vector<Subfolder> FakeFileSystem::subfolders(const std::string& path) const {
    // The path is recorded before the failure check, so tests also see listings that failed.
    listed.push_back(path);
    failIfScripted(path);
    const Folder* entry = folder(path);
    if (entry == nullptr) throw failure(ENOENT);
    const std::string prefix = entry->target == "/" ? "/" : entry->target + "/";
    std::vector<Subfolder> result;
    for (const auto& [child, info] : folders_) {
        // Only direct children count: a name still holding a slash is a deeper folder.
        if (child.size() <= prefix.size() || child.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string name = child.substr(prefix.size());
        if (name.find('/') != std::string::npos) continue;
        result.push_back({name, {1, info.inode}, info.attributes});
    }
    std::sort(result.begin(), result.end(), [](const Subfolder& a, const Subfolder& b) {
        return lessIgnoringCase(a.name, b.name);
    });
    return result;
}

std::vector<std::string> FakeFileSystem::listFiles(const std::string& path,
                                                   const std::string& pattern) const {
    failIfScripted(path);
    const Folder* entry = folder(path);
    // A missing folder lists as empty here, while subfolders throws ENOENT for it.
    if (entry == nullptr) return {};
    const std::string prefix = entry->target == "/" ? "/" : entry->target + "/";
    std::vector<std::string> names;
    for (const auto& [file, attributes] : files_) {
        // Files are matched under the resolved folder's real path, so a listing through a link
        // shows the target's files.
        if (file.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string name = file.substr(prefix.size());
        if (name.find('/') == std::string::npos && MatchesPattern(name, pattern)) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end(), lessIgnoringCase);
    return names;
}

std::optional<std::uint32_t> FakeFileSystem::fileAttributes(const std::string& path) const {
    // Only the parent is resolved, so a file reached through a linked folder is found under its
    // real path; a scripted failure counts only for the path exactly as given.
    if (failures.count(path) != 0) return std::nullopt;
    const Folder* parent = folder(parentOf(path));
    if (parent == nullptr) return std::nullopt;
    const std::string real =
        (parent->target == "/" ? "" : parent->target) + "/" + path.substr(path.rfind('/') + 1);
    const auto found = files_.find(real);
    if (found == files_.end()) return std::nullopt;
    return found->second;
}

std::vector<FileEntry> FakeFileSystem::files(const std::string& folder,
                                             const std::string& pattern) const {
    std::vector<FileEntry> result;
    for (std::string& name : listFiles(folder, pattern)) {
        // Each name is looked up again; one whose lookup fails is left out.
        const auto attributes = fileAttributes(trim(folder) + "/" + name);
        if (attributes) result.push_back({std::move(name), *attributes});
    }
    return result;
}

}  // namespace vlmk::test
