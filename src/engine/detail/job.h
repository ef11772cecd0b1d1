// One entry's document as the prefetcher prepares it: downloaded when it is
// a web address, and read and scanned ahead of its turn when it is small
// enough. What a failure would report is kept, to be reported at the entry's
// turn, in the order a one-document-at-a-time run reports it.
//
// Thread rules:
// - `position`, `entry`, `local`, `collectHref` and `collectSrc` are set
//   before the job is queued and never change.
// - The fields under "Prepared" are written by the one thread that prepares
//   the job (a download worker, then a scan worker, or the run thread) and
//   read by another thread only after `done` was set under the prefetcher's
//   mutex; once the run has taken the job at its turn, only the run thread
//   touches them.
// - `cancel` and `atTurn` are atomics any thread may set.
// - `started` and `done` are guarded by the prefetcher's mutex, `diskBytes`
//   by its disk mutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "engine/detail/row_buffer.h"
#include "engine/scanner.h"
#include "platform/download.h"

namespace vlmk {

struct Job {
    int position = 0;
    std::string entry;
    bool local = false;
    bool collectHref = true;
    bool collectSrc = true;

    // Prepared.
    DocumentAddresses addresses;
    bool baseSet = false;             // the address held a "/" (see NormalizeAddress)
    std::string fetchedFrom;          // where the download finally came from
    std::string contentType;          // its Content-Type header, under the browser rules
    std::string tempPath;             // the downloaded copy, until it is removed
    std::string tempError;            // the temporary file could not be made (step 112)
    std::string downloadError;        // the download at its turn ran short here (step 114)
    bool fetched = true;              // false: the download failed ("URL not found")
    DownloadFailure downloadFailure;  // why, when it did
    bool scanned = false;  // the rows are in hrefRows and srcRows (browser rules: hrefRows)
    bool paused = false;   // the download waited for disk room
    // Ahead of its turn, it failed for a local reason (no descriptor, disk
    // space or thread, or it gave up its file to the document at its turn):
    // it is done again at its turn, as a one-at-a-time run would.
    bool retryAtTurn = false;
    bool archive = false;  // a WARC file: its documents are read at its turn
    int failedStep = 0;    // 122, 124 or 128 when the read failed
    std::string failure;
    RowBuffer hrefRows;
    RowBuffer srcRows;
    std::int64_t rowBytesHeld = 0;  // counted against the budget of rows ahead

    std::atomic<bool> cancel{false};  // stop whatever is under way, soon
    std::atomic<bool> atTurn{false};  // the run waits for this job

    bool started = false;  // a thread has taken it
    bool done = false;     // prepared, or given up
    std::int64_t diskBytes = 0;

    // Makes the job new for another entry, keeping a modest amount of the
    // memory it has (only when no other thread can reach it).
    void recycle() {
        entry.clear();
        addresses.documentAddress.clear();
        addresses.baseAddress.clear();
        baseSet = false;
        fetchedFrom.clear();
        contentType.clear();
        tempPath.clear();
        tempError.clear();
        downloadError.clear();
        fetched = true;
        downloadFailure = {};
        scanned = false;
        paused = false;
        retryAtTurn = false;
        archive = false;
        failedStep = 0;
        failure.clear();
        hrefRows.reuse();
        srcRows.reuse();
        rowBytesHeld = 0;
        cancel = false;
        atTurn = false;
        started = false;
        done = false;
        diskBytes = 0;
    }

    // The file to read: the entry itself, or the downloaded copy.
    const std::string& documentPath() const { return local ? entry : tempPath; }
};

}  // namespace vlmk
