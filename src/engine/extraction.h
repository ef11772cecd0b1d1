// The extraction run ("Start Extracting Links").
//
// `Extraction::run` (what the window's "Start Extracting Links" and the
// command-line tool both start) walks the input list from the first entry
// to the last (or, with Host::entries, takes the entries of a list still
// being read as it goes, looking ahead only at those already known); each
// entry's document is read (a web address is first downloaded to a
// temporary file), scanned, and its rows go to the results
// sink. Rows, "URL not found" messages and error reports come exactly in the
// order and number of a one-document-at-a-time run, while web documents are
// downloaded ahead on worker threads and small documents are read and
// scanned ahead on all cores (see detail/prefetcher.h). Between pieces of work the
// run lets the event loop turn on a time budget of a few milliseconds.
//
// Reading ahead: a local document may be read before its turn, so a file
// that changes while a run is under way gives the rows of the moment it was
// read, which may be before the run reached it. An entry whose text changes
// before its turn is read again.
//
// Thread rules: create, call and destroy on one thread (the window's). Every
// host interface is called on that thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/run_host.h"
#include "platform/download.h"

namespace vlmk {

enum class LinkRules { Window, Browser };

// The services the run's workers use, replaceable in tests.
struct PrefetchServices {
    // Downloads an address into an existing file; empty: DownloadDocument.
    std::function<DownloadResult(const std::string& address, const std::string& path,
                                 const DownloadOptions& options)>
        download;
    // Starts a worker thread; may throw std::system_error when the system has
    // no thread to give, and the run goes on without it. Empty: std::thread.
    std::function<std::thread(std::function<void()> work)> startThread;

    // Starts `work` through startThread, or on a std::thread when it is empty.
    std::thread start(std::function<void()> work) const;
};

struct ExtractionSettings {
    // Web documents downloaded ahead at most at a time (at least 1); fewer
    // when the process is short of descriptors.
    int downloadsInFlight = 4;
    DownloadOptions download;
    // Work done between two turns of the event loop.
    std::chrono::microseconds yieldBudget{5000};
    // Threads that read and scan documents ahead; 0: the run thread does it
    // at each document's turn. Default: one per core.
    int scanWorkers = -1;
    // scanWorkers, the default made a count.
    int scanWorkerCount() const;
    // Documents up to this many bytes are read and scanned on a worker ahead
    // of their turn; larger ones at their turn, streaming their rows.
    // The rows of documents scanned ahead are held up to 256 MiB in all, and
    // up to `scanAheadLimit` for one document; a document whose rows
    // outgrow that is scanned at its turn, streaming its rows.
    std::int64_t scanAheadLimit = 64ll << 20;
    // Bytes on disk the run's temporary files may hold at once, those still
    // being written included; never more than the free space of their folder
    // at the start of the run less a tenth. A download ahead pauses at the
    // bound and goes on at its turn; the document at its turn is never
    // paused (documents further ahead give up their files to make room).
    std::int64_t tempBytesLimit = 1ll << 30;
    // Rows reach the results sink with their kinds and values, each document
    // announced first with its addresses (RowSink's beginDocument and
    // appendLink); off, the sink gets `append` only.
    bool keepValues = false;
    // The rules that find and resolve a document's links: the window's
    // byte rules (scanner.h), or the browser's (detail/browser_pass.h), one pass a
    // document, in document order, whose links reach the sink through
    // RowSink::browserLink when values are kept, and as the rows of their
    // URLs (those that resolve) otherwise. Under the browser rules the
    // link-type options are read once, at the start of the run.
    LinkRules rules = LinkRules::Window;
    // Under the browser rules, the attributes (lower-case names) collected
    // besides href and src.
    std::vector<std::string> attributes;
    // Under the browser rules, links carry the line of their value.
    bool linkLines = true;
    // An entry that is a WARC file (told by its content, local or
    // downloaded) stands for the documents it holds, each a web document
    // whose address is its target URI, in record order (detail/warc_entry.h).
    // Off, such a file is a document like any other.
    bool warcEntries = false;
    PrefetchServices services;
};

class Extraction {
public:
    explicit Extraction(Host host, ExtractionSettings settings = {});
    ~Extraction();
    Extraction(const Extraction&) = delete;
    Extraction& operator=(const Extraction&) = delete;

    // Runs the extraction: the window's "Start Extracting Links"
    // (Form1::PushButton7_Click) and the command-line tool call it. Ignored
    // while a run is in progress (it may be called again from inside the
    // event loop turns of a run).
    //
    // Every failure of a step (any std::exception a host interface throws
    // included) is reported and the run goes on. An exception of a type not
    // derived from std::exception, thrown by a host interface (the row sink,
    // the message box, the event loop ...), abandons the run and escapes:
    // every download and read still in flight stops within half a second,
    // the temporary files are removed, and the run is over (extracting()
    // is false) before it leaves. A host may end a run that way when its
    // output broke or its window went.
    void run();

    // Asks the run in progress to stop after the entry at hand: that entry's
    // rows and messages are complete, no later entry is started, documents
    // downloaded or read ahead are dropped (downloads in flight cancelled,
    // their temporary files removed), and the run ends as usual with
    // "Done." and the default pointer. Meant for the event loop turns of a
    // run; ignored when no run is in progress.
    void requestStop() {
        if (extracting_) stopRequested_ = true;
    }

    // True exactly while a run is in progress.
    bool extracting() const { return extracting_; }

private:
    Host host_;
    ExtractionSettings settings_;
    bool extracting_ = false;
    bool stopRequested_ = false;
    // The addresses of the last web document handled; kept between
    // documents and runs, since a web address without "/" keeps the base
    // address of the document before it.
    DocumentAddresses addresses_;
};

}  // namespace vlmk
