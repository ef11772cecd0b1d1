/*
 * Adds local files to the input list in two ways: files picked in an open dialog, or every
 * matching file found below a picked folder. Each handler runs its actions as numbered steps of a
 * Procedure tagged with its own location string. PushButton4_Click gets the dialog's parts and
 * appends them: one full path as is, or a folder followed by names joined to it. PushButton8_Click
 * takes a folder starting from the remembered one and stores the choice. It then has
 * GetSubDirectories2016 and AddTreeFiles walk the tree with the busy pointer on, appending each
 * file found.
 */
#include "inputs/add_files.h"

#include <optional>

#include "walk/folder_walk.h"
#include "walk/path_rules.h"

namespace vlmk {

void PushButton4_Click(const InputsHost& host) {
    Procedure proc(host.reporter, kPushButton4Location);
    FileDialogRequest request;
    proc.step(100, [&] { request.fileName = ""; });
    proc.step(102, [&] { request.fileMustExist = true; });
    proc.step(104, [&] { request.title = kAddFilesTitle; });
    proc.step(106, [&] { request.filter = kHtmlFilter; });
    std::vector<std::string> parts;
    proc.step(108, [&] {
        parts = host.dialogs.openFiles(request, true);
        // What the dialog's result would hold: the parts, a NUL between two.
        std::size_t characters = parts.empty() ? 0 : parts.size() - 1;
        // CharacterCount counts characters, not bytes. For a folder "/d" and the names "a.htm" and
        // "é.htm", the count is 2 separators + 2 + 5 + 5 = 14, although "é" takes two bytes.
        for (const std::string& part : parts) characters += CharacterCount(part);
        // Clearing the parts makes the test at step 110 end the handler, so a selection over the
        // limit adds nothing at all.
        if (characters > kDialogResultLimit) {
            parts.clear();
            host.dialogs.message(kTooManyFiles, host.appTitle, MessageButtons::Ok,
                                 MessageIcon::None);
        }
    });
    // Empty both on a cancelled dialog and on a selection over the limit.
    if (proc.test(110, [&] { return parts.empty(); })) return;
    // 112: the parts come split already.
    if (proc.test(114, [&] { return parts.size() == 1; })) {
        std::string path;
        // A single part is a full path, so it is appended without joining or CleanPath.
        proc.step(116, [&] { path = parts.front(); });
        proc.step(118, [&] { host.list.append(path); });
        return;
    }
    if (!proc.test(120, [&] { return parts.size() >= 2; })) return;
    // With several parts the first is the folder; the names start at index 1.
    const std::string& folder = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) {  // 122, 124, 126
        std::string path;
        proc.step(128, [&] { path = folder + "/" + parts[i]; });
        // CleanPath merges a pair of separators into one. With '/' as its separator, a folder that
        // already ends in "/" does not leave "//" after the join.
        proc.step(130, [&] { path = CleanPath(path); });
        proc.step(132, [&] { host.list.append(path); });
    }  // 134
}

void PushButton8_Click(const InputsHost& host) {
    Procedure proc(host.reporter, kPushButton8Location);
    std::string extension;
    // Becomes the pattern "*.htm*" when passed to AddTreeFiles.
    proc.step(100, [&] { extension = "htm*"; });
    std::string remembered;
    std::optional<std::string> chosen;
    proc.step(104, [&] {
        remembered = host.settings.get(kLastFolderKey, "");
        chosen = host.dialogs.pickFolder(kPickFolderTitle, remembered);
    });
    // On a cancel or an empty choice, the stored folder stays as it was.
    if (proc.test(106, [&] { return !chosen || chosen->empty(); })) return;
    proc.step(333, [&] { remembered = *chosen; });
    // Stored before the walk, so the choice is kept even when the walk fails.
    proc.step(334, [&] { host.settings.put(kLastFolderKey, remembered); });
    // While the mode is kBusy, InputListEditor neither clears the list nor removes entries by
    // double-click.
    proc.step(110, [&] { host.pointer.setMode(PointerMode::kBusy); });
    std::vector<std::string> folders;
    // The walk starts from the chosen folder with a trailing "/".
    proc.step(112, [&] { folders = {*chosen + "/"}; });
    proc.step(114, [&] {
        GetSubDirectories2016(folders, true, {host.files, host.reporter, host.events, {}});
    });
    AddTreeFiles(folders, "*." + extension, host.files, host.events, proc,
                 [&](std::string&& path) { host.list.append(path); });
    proc.step(132, [&] { host.pointer.setMode(PointerMode::kDefault); });
}

}  // namespace vlmk
