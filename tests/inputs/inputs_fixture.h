// The scripted host every input-command test builds its commands on.
#pragma once

#include <string>

#include "host/text_file_slot.h"
#include "inputs/inputs_host.h"
#include "platform/posix_file_system.h"
#include "support/host_fakes.h"

namespace vlmk::test {

struct InputsFixture {
    VectorRowList list;
    ScriptedDialogs dialogs;
    RecordingReporter reporter;
    MemorySettingsStore settings;
    FakePointerMode pointer;
    CountingEventLoop events;
    PosixFileSystem disk;
    FakeFileSystem fake;
    TextFileSlot slot;
    std::string title = "Vellumark";

    // Commands over the real file system, or over `fake`.
    InputsHost host() { return hostOver(disk); }
    InputsHost fakeHost() { return hostOver(fake); }
    InputsHost hostOver(FileSystem& files) {
        return {.list = list,
                .dialogs = dialogs,
                .reporter = reporter,
                .settings = settings,
                .pointer = pointer,
                .events = events,
                .files = files,
                .textFile = slot,
                .appTitle = title};
    }
};

}  // namespace vlmk::test
