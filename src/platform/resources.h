// How much of the machine's local resources a process may still take:
// descriptors and disk space, and which failures say that one ran out. The
// amounts are a moment's view; other threads and processes change them.
#pragma once

#include <cstdint>
#include <string>

namespace vlmk {

// Descriptors this process may still open: the soft RLIMIT_NOFILE limit
// less those open now (counted in /proc/self/fd, or estimated from the
// lowest free number when that cannot be listed). Never negative; a large
// number when there is no limit.
int DescriptorRoom();

// Bytes an unprivileged user may still write on the file system holding
// `folder`; -1 when it cannot be examined.
std::int64_t FreeBytes(const std::string& folder);

// True when `error` (an errno value) says that this machine, not a document
// or its server, ran short: of descriptors (EMFILE, ENFILE), disk space or
// quota (ENOSPC, EDQUOT), room under the process's file-size limit (EFBIG),
// or memory, the kernel's buffers included (ENOMEM, ENOBUFS). A download
// that meets one is reported by that shortage, never as "URL not found"; a
// document read ahead that meets one is read again at its turn.
bool IsLocalShortage(int error);

}  // namespace vlmk
