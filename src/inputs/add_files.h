// "Add HTML File(s)" and "Add All HTML Files In Folder": local files into
// the input list, picked in a dialog or found below a folder.
#pragma once

#include "inputs/inputs_host.h"

namespace vlmk {

inline constexpr const char* kPushButton4Location =
    "in Vellumark2021/08/31.Form1.PushButton4_Click ";
inline constexpr const char* kPushButton8Location =
    "in Vellumark2021/08/31.Form1.PushButton8_Click ";

inline constexpr const char* kAddFilesTitle =
    "Add File(s) - Use Ctrl & Shift to select multiple files";
inline constexpr const char* kHtmlFilter = "HTML File (*.htm*)|*.htm*";
inline constexpr const char* kTooManyFiles =
    "You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button.";
inline constexpr const char* kPickFolderTitle = "Please select folder:";
inline constexpr const char* kLastFolderKey = "LastFolder";

// The most characters the file dialog's result may hold: the folder, the
// names and a NUL between each two.
inline constexpr std::size_t kDialogResultLimit = 30000;

// "Add HTML File(s)": a multiple-selection open dialog. One chosen file is
// added exactly as returned; several are added as folder "/" part through
// CleanPath, in the dialog's order (a part is a name, or a path below the
// folder when the files come from several folders: see Dialogs::openFiles).
// A selection of more than kDialogResultLimit characters adds nothing and
// shows kTooManyFiles.
void PushButton4_Click(const InputsHost& host);

// "Add All HTML Files In Folder": the folder picker at the remembered
// folder ("LastFolder", stored as soon as a folder is chosen, kept on
// cancel), then every "*.htm*" file of the tree in the walk's order, with
// the busy pointer on meanwhile.
void PushButton8_Click(const InputsHost& host);

}  // namespace vlmk
