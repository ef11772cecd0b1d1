// Reading one document from its start to its end into the scanner: the one
// path both a document read ahead of its turn and one read at its turn take,
// with the size check and the failures the document fetch reports.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/scanner.h"
#include "platform/failure.h"

namespace vlmk {

// Documents longer than this many bytes are refused ("File too large").
inline constexpr std::int64_t kMaxDocumentLength = 0x7FFFFFFF;

// Steps of GetUrls that a read may fail.
inline constexpr int kOpenStep = 122;
inline constexpr int kLengthStep = 124;
inline constexpr int kReadStep = 128;

struct ReadResult {
    enum class End {
        Read,       // read to its end and scanned
        Failed,     // `step` failed with `description`; nothing more was read
        LeftAhead,  // larger than the limit for reading ahead: nothing scanned
        Archive,    // a WARC file, when asked to tell one: nothing scanned
    };
    End end = End::Read;
    int step = 0;
    std::string description;
    // The errno behind a failure, 0 when none.
    int errorNumber = 0;
};

// The result of a read that failed at `step` with `failure`.
ReadResult ReadFailed(int step, const Failure& failure);

// Reads the document at `path` from its start to its end into `scanner`
// (whose passes are set), then finishes the scanner. The size the system
// reports is asked only when the first read fills the scanner's block, so a
// small document costs an open, reads until the end and a close; it is never
// trusted for how much there is to read, since /proc files and FIFOs report 0.
//
// - Cannot be opened, or not a regular file (a folder, FIFO or device, found
//   when the first read fails, finds nothing or fills the block): step 122,
//   nothing scanned.
// - Reported larger than kMaxDocumentLength: step 124, nothing scanned.
// - Reported larger than `aheadLimit` (when it is not negative): LeftAhead.
// - A read that fails, or the document growing past kMaxDocumentLength:
//   step 128 after the rows of what was read.
//
// - With `archives`, a file whose first read holds the start of a WARC file
//   (warc::recognise): Archive, nothing scanned, whatever its size.
//
// `beforeRows` runs once the document is known readable, before its first
// rows. `tick` runs after each block; what it or a sink throws passes
// through, and what `beforeRows` throws too.
ReadResult ReadDocument(const std::string& path, BlockScanner& scanner, std::int64_t aheadLimit,
                        const std::function<void()>& beforeRows, const std::function<void()>& tick,
                        bool archives = false);

}  // namespace vlmk
