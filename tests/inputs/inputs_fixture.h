// The scripted host every input-command test builds its commands on.
#pragma once

#include <string>

#include "host/text_file_slot.h"
#include "inputs/inputs_host.h"
#include "inputs/posix_file_system.h"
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
    InputsHost host() { return {list, dialogs, reporter, settings, pointer, events, disk, slot, title}; }
    InputsHost fakeHost() {
        return {list, dialogs, reporter, settings, pointer, events, fake, slot, title};
    }
};

}  // namespace vlmk::test
