// Download of one web address to a file, over libcurl.
//
// Thread rules: `DownloadToFile` may run on any thread, several at once; the
// first call initialises libcurl for the process (thread-safely).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace vlmk {

struct DownloadOptions {
    // Seconds a connection may take to be set up.
    long connectSeconds = 30;
    // A transfer that moves fewer than 100 bytes a second for this many
    // seconds fails, so a server that trickles cannot hold a run.
    long stallSeconds = 60;
    // A body larger than this many bytes (as written, after decompression) is
    // a failure.
    std::int64_t maxBytes = 0x7FFFFFFF;
    // When set and it becomes true (from any thread), the transfer stops
    // within a fraction of a second and fails.
    const std::atomic<bool>* cancel = nullptr;
};

// Downloads `address` (http or https only, redirects too; at most 10
// redirects; TLS verified; compressed transfer accepted) into the existing
// regular file `path`, which is truncated first and never followed through a
// symbolic link; a missing path, a link or any other kind of file there is a
// failure, and nothing is created. Returns true exactly when the whole body
// arrived with an HTTP status below 400. On failure the file may hold part of
// the body; the caller removes it. Logs nothing.
bool DownloadToFile(const std::string& address, const std::string& path,
                    const DownloadOptions& options = {});

}  // namespace vlmk
