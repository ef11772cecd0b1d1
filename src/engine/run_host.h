// What the extraction run needs from whoever drives it: the window gives Qt
// implementations, the command-line tool plain ones, tests scripted fakes.
//
// Thread rules: the run calls every interface here on the thread that started
// it, never from a worker thread.
//
// Exceptions: any interface may throw. A std::exception (a Failure) is the
// failure of the step that made the call: it is reported through the
// Reporter with that step's number, and the run goes on. Any other exception
// abandons the run and leaves Extraction::run (see there); the
// command-line tool ends a run that way when its output broke. A Reporter
// that throws abandons the run whatever it throws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/report.h"
#include "engine/scanner.h"
#include "platform/download.h"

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

// An input list the run takes as it goes, for a list that is still being
// read when the run starts (the command-line tool's -l lists): the number of
// entries is known only once the list has ended, and a later entry may be
// known only after a wait for whoever writes the list. As an InputList it
// holds the entries known now that the run may still ask for.
//
// The run asks for positions in order: reach(1) first (step 104: is there an
// entry at all), then reach(p) before each entry p and its text; ahead() for
// later ones. Once the run has reached p it asks for no entry before p.
class EntrySource : public InputList {
public:
    // The run's walk begins (step 108). A list whose count may change meanwhile
    // has it taken now: later positions are not part of the run.
    virtual void begin() {}
    // Whether there is an entry at `position`, waiting for the list to be
    // read that far when needed. May throw an exception not derived from
    // std::exception to abandon the run (see above); a std::exception is
    // reported at step 108, the bound of the walk, and ends the walk.
    virtual bool reach(int position) = 0;
    // The text of a later entry (past the one reached) when it is known
    // without waiting: read already, or readable now without waiting for the
    // list's writer; nullopt otherwise, and for a position past the end.
    // Never throws.
    virtual std::optional<std::string> ahead(int position) = 0;
    // The number of entries of the run, or -1 while it is not known yet.
    virtual int total() const = 0;

    // As ahead(), into `text` (its memory used again where it has room):
    // true when the entry is known, `text` unchanged otherwise.
    virtual bool copyAhead(int position, std::string& text) {
        std::optional<std::string> known = ahead(position);
        if (known) text = std::move(*known);
        return known.has_value();
    }
    // As textAt(), into `text` (its memory used again where it has room).
    virtual void copyTextAt(int position, std::string& text) const { text = textAt(position); }
};

// OK-only message boxes captioned with the application title. Returns when
// the user has seen the message; may throw (see above).
class MessageBox {
public:
    virtual ~MessageBox() = default;
    virtual void information(const std::string& text) = 0;
    // "URL not found" for a download that failed for `why`. The window shows
    // the text alone, as this default does; the command-line tool adds why.
    virtual void urlNotFound(const DownloadFailure& why) {
        (void)why;
        information("URL not found");
    }
};

// The window's pointer mode: 0 default, 11 busy, 99 custom.
class PointerMode {
public:
    enum : int { kDefault = 0, kBusy = 11, kCustom = 99 };
    virtual ~PointerMode() = default;
    virtual int mode() const = 0;
    virtual void setMode(int mode) = 0;
};

// Lets pending window events run. Long work calls it on a time budget. The
// events may start commands that change the input list, the options or the
// results; a second start of the run is ignored. May throw (see above).
class EventLoop {
public:
    virtual ~EventLoop() = default;
    virtual void yield() = 0;
    // Like yield, and tells whether pending events ran (and so may have
    // changed what the caller looked at before). The default yields and
    // answers true.
    virtual bool turn() {
        yield();
        return true;
    }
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

// What became of one entry of a run.
enum class EntryOutcome {
    Read,      // its document was read and scanned, without an error report
    NotFound,  // its download failed: "URL not found" was shown
    Failed,    // an error report was shown for it (the document is unreadable)
};

// Told when the run reaches an entry and when it is done with it; optional
// (progress, naming entries in messages, the exit status, machine-readable
// output). An entry whose text cannot be read is not reached. An abandoned
// run tells nothing more.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    // `count`: the number of entries of the run, or -1 while it is not known
    // yet (EntrySource::total).
    virtual void entryStarted(int position, int count, const std::string& text) = 0;
    // Called once for each entry whose entryStarted was called, after its
    // rows and messages. `description` is empty for Read; otherwise the
    // description shown for the first failure ("URL not found", or the
    // error report's description such as "File not found").
    virtual void entryFinished(int position, EntryOutcome outcome, const std::string& description) {
        (void)position, (void)outcome, (void)description;
    }
    // A damaged part of a WARC entry at `offset` (warc::Damage::offset),
    // told just before its error report.
    virtual void warcDamage(std::uint64_t offset) { (void)offset; }
};

struct Host {
    InputList& inputs;
    // Receives the rows in order; may throw (see above).
    RowSink& results;
    Reporter& reporter;
    MessageBox& messages;
    PointerMode& pointer;
    EventLoop& events;
    LinkOptions& options;
    RunObserver* observer = nullptr;
    // Set: the run takes its entries from here as it goes, and `inputs` is
    // this same list. Null: from `inputs`, whose count is taken once, at the
    // start of the walk (ListEntries).
    EntrySource* entries = nullptr;
};

}  // namespace vlmk
