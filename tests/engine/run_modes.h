// The three ways a run reads its documents, each a case of every run test:
// scanned ahead by workers, each read and scanned at its turn, and with no
// worker threads at all. Each case is named for its mode in the test's name.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace vlmk::test {

struct RunMode {
    const char* name;
    std::int64_t scanAheadLimit;  // ExtractionSettings::scanAheadLimit
    int scanWorkers;              // ExtractionSettings::scanWorkers

    friend void PrintTo(const RunMode& mode, std::ostream* out) { *out << mode.name; }
};

inline constexpr RunMode kRunModes[] = {
    {"Ahead", 64 << 20, -1},
    {"AtTurn", -1, -1},
    {"NoWorkers", 64 << 20, 0},
};

inline std::string runModeName(const ::testing::TestParamInfo<RunMode>& info) {
    return info.param.name;
}

}  // namespace vlmk::test
