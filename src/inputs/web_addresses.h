// "Add URL" and "Load URL List From Text File": web addresses (or any
// texts) into the input list, typed in or read from a list file.
#pragma once

#include <string>

#include "inputs/inputs_host.h"

namespace vlmk {

inline constexpr const char* kPushButton5Location =
    "in Vellumark2021/08/31.Form1.PushButton5_Click ";
inline constexpr const char* kPushButton13Location =
    "in Vellumark2021/08/31.Form1.PushButton13_Click ";

inline constexpr const char* kAddUrlPrompt = "Enter website address to add: ";
inline constexpr const char* kListFilter = "Text Files (*.txt)|*.txt|All Files (*.*)|*.*";
inline constexpr const char* kJustOneFile = "Please select just one file.";
inline constexpr const char* kFileNotFound = "File not found";
inline constexpr const char* kNotARegularFile = "Not a regular file";

// "Add URL": the input box; a text that is not empty is added exactly as
// typed.
void PushButton5_Click(const InputsHost& host);

// "Load URL List From Text File": a single-selection open dialog that also
// returns typed names of missing files, then LoadListFromFile; a failure in
// it is reported at step 118.
void PushButton13_Click(const InputsHost& host);

// Appends one row per entry of the list file at `path` (the list reader of
// engine/address_list.h: empty pieces are entries, no length cap). A path
// that does not exist shows kFileNotFound and adds nothing. Throws
// vlmk::Failure: kNotARegularFile for a FIFO, device or folder (never
// opened, so nothing blocks), kFileAlreadyOpen when the text-file slot is
// taken, or the system's text when the file cannot be read (the entries
// read before stay). Does not yield.
void LoadListFromFile(RowList& list, const std::string& path, const InputsHost& host);

}  // namespace vlmk
