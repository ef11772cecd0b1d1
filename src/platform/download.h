// Download of one web address to a file, over libcurl.
//
// Thread rules: `DownloadToFile` may run on any thread, several at once; the
// first call initialises libcurl for the process (thread-safely).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace vlmk {

// Why a download failed.
enum class DownloadReason {
    None,        // it did not fail, or nothing is known
    HttpStatus,  // the server answered with a status of 400 or more
    Refused,     // no connection: refused, or the host unreachable
    Timeout,     // connecting, or a stalled transfer, took too long
    Tls,         // the TLS handshake failed, or the certificate is not trusted
    Dns,         // the host name was not resolved
    TooLarge,    // the body outgrew the size limit
    Redirects,   // more redirects than allowed
    Protocol,    // the address or the server's answer is not what HTTP allows
                 // (an unsupported scheme, a reset, an empty or broken reply)
    Local,       // this machine: no file, descriptor, disk space or memory
};

struct DownloadFailure {
    DownloadReason reason = DownloadReason::None;
    long httpStatus = 0;  // with HttpStatus
    // A short description for a message: "HTTP 404", "connection refused",
    // "timed out after 3 s", "certificate not trusted", "name not resolved",
    // "larger than the size limit", "too many redirects", ...
    std::string text;
};

// The failure libcurl's result `curlCode` means, with the HTTP status of
// the answer (0: none), the system's error number libcurl kept (0: none) and
// the bound in seconds that a time-out ran out.
DownloadFailure DescribeCurlFailure(int curlCode, long httpStatus, int systemError,
                                    long timeoutSeconds);

struct DownloadOptions {
    // Seconds a connection, its TLS handshake included, may take to be set
    // up; never more than `stallSeconds`, so a listener that never answers
    // holds a download no longer than one that stops sending.
    long connectSeconds = 30;
    // A transfer that moves fewer than 100 bytes a second for this many
    // seconds fails, so a server that trickles cannot hold a run. A paused
    // transfer (see `reserve`) is not counted as stalled.
    long stallSeconds = 60;
    // A body larger than this many bytes (as written, after decompression) is
    // a failure.
    std::int64_t maxBytes = 0x7FFFFFFF;
    // When set and it becomes true (from any thread), the transfer stops
    // within a fraction of a second and fails.
    const std::atomic<bool>* cancel = nullptr;
    // Asked, on the downloading thread, for room for each piece of the body
    // before it is written, with its size in bytes. False pauses the transfer:
    // nothing more is read from the connection, and it asks again about ten
    // times a second until it gets true or `cancel` is set. Empty: never
    // pauses.
    std::function<bool(std::int64_t bytes)> reserve;
    // When set, a download that succeeds stores here the address the body
    // finally came from, after redirects.
    std::string* finalAddress = nullptr;
    // When set, a download that succeeds stores here the value of the
    // answer's Content-Type header (empty: none).
    std::string* contentType = nullptr;
    // When set, a download that fails for a local reason (LocalFailure)
    // stores here the system's error number for it: EMFILE, ENFILE, ENOSPC,
    // EDQUOT, EFBIG, ENOMEM or ENOBUFS.
    int* shortage = nullptr;
    // When set, a download that fails stores here why.
    DownloadFailure* failure = nullptr;
};

enum class DownloadResult {
    Done,          // the whole body arrived with a status below 400
    Failed,        // the address, the network or the server failed
    LocalFailure,  // this machine ran short: no descriptor, no disk space
                   // (or the file-size limit reached), no memory or thread;
                   // the same download may work later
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

// `DownloadToFile`, telling a failure for a local reason apart.
DownloadResult DownloadDocument(const std::string& address, const std::string& path,
                                const DownloadOptions& options = {});

}  // namespace vlmk
