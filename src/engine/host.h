// What the extraction run needs from whoever drives it: the window gives Qt
// implementations, the command-line tool plain ones, tests scripted fakes.
//
// Thread rules: the run calls every interface here on the thread that started
// it, never from a worker thread.
#pragma once

#include <string>

#include "engine/report.h"
#include "engine/scanner.h"

namespace vlmk {

// The input list, addressed by position 1 to count().
class InputList {
public:
    virtual ~InputList() = default;
    virtual int count() const = 0;
    // The text of the entry at `position`; throws vlmk::Failure when there is
    // no such position.
    virtual std::string textAt(int position) const = 0;
};

// OK-only message boxes captioned with the application title.
class MessageBox {
public:
    virtual ~MessageBox() = default;
    virtual void information(const std::string& text) = 0;
};

// The window's pointer mode: 0 default, 11 busy, 99 custom.
class PointerMode {
public:
    enum : int { kDefault = 0, kBusy = 11, kCustom = 99 };
    virtual ~PointerMode() = default;
    virtual int mode() const = 0;
    virtual void setMode(int mode) = 0;
};

// Lets pending window events run. Long work calls it on a time budget.
class EventLoop {
public:
    virtual ~EventLoop() = default;
    virtual void yield() = 0;
};

// The two link-type options, read at the moment a pass is about to start.
class LinkOptions {
public:
    virtual ~LinkOptions() = default;
    virtual bool href() const = 0;
    virtual bool src() const = 0;
    // True when the options cannot change during a run, so documents scanned
    // ahead of their turn need only collect the patterns that are on.
    virtual bool fixed() const { return false; }
};

// Told when the run reaches an entry; optional (progress, naming entries in
// messages).
class RunObserver {
public:
    virtual ~RunObserver() = default;
    virtual void entryStarted(int position, int count, const std::string& text) = 0;
};

struct Host {
    InputList& inputs;
    RowSink& results;
    Reporter& reporter;
    MessageBox& messages;
    PointerMode& pointer;
    EventLoop& events;
    LinkOptions& options;
    RunObserver* observer = nullptr;
};

}  // namespace vlmk
