// The commands of the results list: "Save Results As Text File", "Save As
// Comma Delimited", "Copy Results To Clipboard", "Clear Results", and the
// removal of single rows by double-click and the Delete key.
//
// Each command talks only to the host interfaces it is given (the window's,
// or a test's fakes). The loops over rows give the event loop turns on a time
// budget, so other commands can run in the middle of a save or a copy.
//
// Thread rules: create and call on the window's thread.
#pragma once

#include <chrono>
#include <string>

#include "engine/report.h"
#include "engine/run_host.h"
#include "host/clipboard.h"
#include "host/dialogs.h"
#include "host/row_list.h"
#include "host/text_file_slot.h"
#include "platform/result_file.h"
#include "results/pacer.h"

namespace vlmk {

inline constexpr const char* kPushButton6Location =
    "in Vellumark2021/08/31.Form1.PushButton6_Click ";
inline constexpr const char* kPushButton1Location =
    "in Vellumark2021/08/31.Form1.PushButton1_Click ";
inline constexpr const char* kPushButton2Location =
    "in Vellumark2021/08/31.Form1.PushButton2_Click ";
inline constexpr const char* kPushButton9Location =
    "in Vellumark2021/08/31.Form1.PushButton9_Click ";

inline constexpr const char* kSaveTitle = "Save";
inline constexpr const char* kSaveFilter = "Text Files (*.txt)|*.txt|All Files (*.*)|*.*|";
inline constexpr const char* kOverwriteQuestion = "Are you sure you wish to overwrite ";
inline constexpr const char* kCopiedMessage =
    "Results have been copied to the clipboard.\r\rClick a text area where you normally type "
    "and press Ctrl+V to paste the clipboard.";

// The key code of the Delete key (the keypad's too).
inline constexpr int kDeleteKey = 46;

// What the commands work on, all owned by the host.
struct ResultsHost {
    RowList& list;  // the results list, ListView2
    Dialogs& dialogs;
    Clipboard& clipboard;
    PointerMode& pointer;
    EventLoop& events;
    Reporter& reporter;
    TextFileSlot& textFileSlot;
    // The caption of the boxes that name none of their own.
    const std::string& appTitle;
};

struct ResultsSettings {
    // The system calls under the result files (tests make them fail).
    ResultFileHooks fileHooks;
    std::chrono::microseconds yieldBudget = kCommandYieldBudget;
};

class ResultsCommands {
public:
    explicit ResultsCommands(ResultsHost host, ResultsSettings settings = {})
        : host_(host), settings_(std::move(settings)) {}

    // "Save Results As Text File": each row + CR LF.
    void PushButton6_Click();
    // "Save As Comma Delimited": each row + ",", then one CR LF.
    void PushButton1_Click();
    // "Copy Results To Clipboard".
    void PushButton2_Click();
    // "Clear Results": no busy test.
    void PushButton9_Click();
    // A double-click anywhere in the list removes the selected row.
    void ListView2_DblClick();
    // The Delete key (kDeleteKey), whatever the state of Shift, Ctrl and Alt
    // (`shift`, unused), removes the selected row; other keys do nothing.
    void ListView2_KeyDown(int keyCode, int shift);

private:
    enum class Format { Text, CommaDelimited };
    void save(Format format);
    // Removes the selected row unless the window is busy; selects the row
    // that took its place, or the new last row. Never fails.
    void removeSelected();

    ResultsHost host_;
    ResultsSettings settings_;
};

}  // namespace vlmk
