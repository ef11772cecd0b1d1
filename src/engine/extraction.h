// The extraction run ("Start Extracting Links") and the document fetch.
//
// `Extraction::PushButton7_Click` walks the input list from the first entry
// to the last; each entry's document is read (a web address is first
// downloaded to a temporary file), scanned, and its rows go to the results
// sink. Rows, "URL not found" messages and error reports come exactly in the
// order and number of a one-document-at-a-time run, while up to
// `downloadsInFlight` web documents are downloaded ahead on worker threads and
// small documents are scanned ahead on all cores. Between pieces of work the
// run lets the event loop turn on a time budget of a few milliseconds.
//
// Thread rules: create, call and destroy on one thread (the window's).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "engine/host.h"
#include "platform/download.h"

namespace vlmk {

struct ExtractionSettings {
    // Web documents downloaded ahead at most at a time (at least 1).
    int downloadsInFlight = 4;
    DownloadOptions download;
    // Work done between two turns of the event loop.
    std::chrono::microseconds yieldBudget{5000};
    // Threads that read and scan documents ahead; 0: the run thread does it
    // at each document's turn. Default: one per core.
    int scanWorkers = -1;
    // Documents up to this many bytes are read and scanned on a worker ahead
    // of their turn; larger ones at their turn, streaming their rows.
    std::int64_t scanAheadLimit = 64ll << 20;
    // The rows of documents scanned ahead are held up to this many bytes in
    // all, and up to `scanAheadLimit` for one document; a document whose rows
    // outgrow that is scanned at its turn, streaming its rows.
};

class Extraction {
public:
    explicit Extraction(Host host, ExtractionSettings settings = {});
    ~Extraction();
    Extraction(const Extraction&) = delete;
    Extraction& operator=(const Extraction&) = delete;

    // "Start Extracting Links". Ignored while a run is in progress (it may be
    // called again from inside the event loop turns of a run).
    void PushButton7_Click();

    // True exactly while a run is in progress.
    bool extracting() const { return extracting_; }

private:
    class Run;
    Host host_;
    ExtractionSettings settings_;
    bool extracting_ = false;
    // The addresses of the last web document handled; kept between
    // documents and runs, since a web address without "/" keeps the base
    // address of the document before it.
    DocumentAddresses addresses_;
};

}  // namespace vlmk
