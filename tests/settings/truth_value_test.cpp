// The truth rule of the window's two options.
#include "settings/truth_value.h"

#include <gtest/gtest.h>

#include "platform/failure.h"

namespace vlmk {
namespace {

TEST(TruthValue, NumbersAndTheWordsTrueAndFalse) {
    struct Case {
        const char* text;
        int expected;  // 1 true, 0 false, -1 failure
    };
    // Any number other than zero reads true, so "-1", "0.5" and "1e999" are true while "+0", "0.0"
    // and "1e-999" are false; the words count only in the casings listed, and hex, "nan", "inf"
    // and trailing text fail.
    const Case cases[] = {
        {"1", 1},    {"0", 0},    {"-1", 1},     {"2", 1},     {"0.0", 0},    {"0.5", 1},
        {"+0", 0},   {" 1 ", 1},  {"1e3", 1},    {"1e999", 1}, {"1e-999", 0}, {".5", 1},
        {"True", 1}, {"true", 1}, {"TRUE", 1},   {"False", 0}, {"false", 0},  {"", -1},
        {"x", -1},   {"yes", -1}, {"1x", -1},    {"0x10", -1}, {"--1", -1},   {"1e", -1},
        {"nan", -1}, {"inf", -1}, {"True1", -1}, {".", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A failure case passes only when readTruth throws Failure with exactly this message;
        // returning normally is reported as a failure.
        if (c.expected < 0) {
            try {
                readTruth(c.text);
                ADD_FAILURE() << "no failure";
            } catch (const Failure& failure) {
                EXPECT_STREQ(failure.what(), "Type mismatch");
            }
        } else {
            EXPECT_EQ(readTruth(c.text), c.expected == 1);
        }
    }
}

}  // namespace
}  // namespace vlmk
