// What the result-file tests share: one save, the failure an action throws,
// the type of a path.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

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

}  // namespace vlmk::test
