// The document fetch: `GetUrls` turns one entry of a run into its rows, the
// address row of a web document first, with its "URL not found" message or
// its error reports.
//
// Failures of its steps are reported with the location of GetUrls and its
// step numbers, and the fetch goes on with the next step; nothing a step
// fails with reaches the run. What a host interface throws that is not a
// std::exception passes through (see Extraction::run).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/detail/browser_pass.h"
#include "engine/detail/pacer.h"
#include "engine/detail/prefetcher.h"
#include "engine/extraction.h"
#include "engine/run_host.h"

namespace vlmk {

// What became of one entry, for RunObserver::entryFinished.
struct FetchOutcome {
    EntryOutcome outcome = EntryOutcome::Read;
    std::string description;
};

// The documents of one run: fetched in entry order, prepared ahead by its
// prefetcher. Lives for one run; create, call and destroy on the run thread.
class DocumentFetch {
public:
    // `addresses` are the addresses kept between documents and runs;
    // documents are prepared ahead for the entries `entries` knows.
    DocumentFetch(Host& host, const ExtractionSettings& settings, DocumentAddresses& addresses,
                  EntrySource& entries);

    // The fetch of the entry `entry` at `position`.
    FetchOutcome GetUrls(const std::string& entry, int position);

    // Lets the event loop turn when the run's time budget is used up.
    void tick() { pacer_.tick(); }

private:
    void readDocument(Procedure& proc, Job& job);
    void deliverPrepared(Procedure& proc, Job& job);
    void readAtTurn(Procedure& proc, Job& job);
    bool scanAtTurn(Procedure& proc, const std::string& path, std::string_view url,
                    std::string_view contentType, const std::function<void()>& beforeRows,
                    bool archives);
    void readArchive(Procedure& proc, Job& job);
    void addressRow(bool local, std::string_view fetchedFrom);

    Host& host_;
    const ExtractionSettings& settings_;
    DocumentAddresses& addresses_;
    const bool keepValues_;
    // Set under the browser rules.
    std::unique_ptr<BrowserPass> browser_;
    Pacer pacer_;
    Prefetcher prefetcher_;
};

}  // namespace vlmk
