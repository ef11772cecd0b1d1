// What the result-file tests share: one save, the failure an action throws,
// the type of a path, work done as another user or in a child process.
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result_file.h"

namespace vlmk::test {

inline void save(const std::string& path, std::string_view content, ResultFileHooks hooks = {}) {
    ResultFile file(path, std::move(hooks));
    file.put(content);
    file.complete();
}

// The failure `action` throws; fails the test when it throws none.
template <class Action>
ResultFileFailure failureOf(Action&& action) {
    try {
        action();
    } catch (const ResultFileFailure& failure) {
        return failure;
    }
    ADD_FAILURE() << "no failure";
    return ResultFileFailure(ResultFileStage::Open, 0);
}

inline mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}

inline bool isLink(const std::string& path) { return S_ISLNK(modeOf(path)); }

// Runs `body` in a child process (as user `uid` and group `gid`, with no
// other groups, when given) and returns the wait status. The test process
// must have no other thread running.
inline int inChild(const std::function<int()>& body, std::optional<uid_t> uid = std::nullopt,
                   gid_t gid = 0) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (uid && (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
                    setresuid(*uid, *uid, *uid) != 0)) {
            _exit(100);
        }
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

inline int exitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// True when user `uid` of group `gid` may open `path` for reading.
inline bool canRead(uid_t uid, gid_t gid, const std::string& path) {
    return exitCode(inChild([&] { return access(path.c_str(), R_OK) == 0 ? 0 : 1; }, uid, gid)) ==
           0;
}

}  // namespace vlmk::test
