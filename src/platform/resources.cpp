/*
 * Answers resource questions from kernel state at call time: DescriptorRoom subtracts the count
 * from openDescriptors from the soft limit, FreeBytes asks statvfs, and IsLocalShortage only
 * compares errno values.
 */
#include "platform/resources.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace vlmk {
namespace {

// Descriptors open now, the one used for counting left out.
int openDescriptors() {
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr) {
        // The lowest free number is a lower bound of what is open.
        int probe = fcntl(0, F_DUPFD_CLOEXEC, 0);
        if (probe < 0) return 0;
        close(probe);
        return probe;
    }
    int count = 0;
    while (dirent* entry = readdir(folder)) {
        // Skips "." and ".." (names starting with a dot); descriptor entries are digits.
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(folder);
    // The directory stream holds its own descriptor, listed too, so one is subtracted: 5 entries
    // give 4.
    return std::max(0, count - 1);
}

}  // namespace

int DescriptorRoom() {
    rlimit limit{};
    // Limits beyond int, or none, report INT_MAX so the cast below cannot overflow.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur > static_cast<rlim_t>(INT_MAX)) {
        return INT_MAX;
    }
    return std::max(0, static_cast<int>(limit.rlim_cur) - openDescriptors());
}

std::int64_t FreeBytes(const std::string& folder) {
    struct statvfs info;
    if (statvfs(folder.c_str(), &info) != 0) return -1;
    return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

bool IsLocalShortage(int error) {
    return error == EMFILE || error == ENFILE || error == ENOSPC || error == EDQUOT ||
           error == EFBIG || error == ENOMEM || error == ENOBUFS;
}

}  // namespace vlmk
