// What the input-list commands need from whoever hosts them.
#pragma once

#include <string>

#include "engine/report.h"
#include "engine/run_host.h"
#include "host/dialogs.h"
#include "host/row_list.h"
#include "host/settings_store.h"
#include "host/text_file_slot.h"
#include "platform/filesystem.h"

namespace vlmk {

struct InputsHost {
    RowList& list;  // the input list
    Dialogs& dialogs;
    Reporter& reporter;
    SettingsStore& settings;
    PointerMode& pointer;
    // Yielded to by the folder walk; keeps to a time budget of its own.
    EventLoop& events;
    FileSystem& files;
    TextFileSlot& textFile;
    // The caption of message boxes without one of their own.
    const std::string& appTitle;
};

}  // namespace vlmk
