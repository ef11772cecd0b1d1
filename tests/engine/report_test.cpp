// The error report: its text byte for byte, the text as shown, and the
// numbered steps of a reporting procedure.
#include "engine/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/fake_host.h"

namespace vlmk {
namespace {

using test::FakeHost;
using Strings = std::vector<std::string>;

// composeReport joins the description, CR LF, the location (which ends in a space), "at line", the
// step in decimal, CR CR and a fixed closing sentence; the cases show the description is kept
// unchanged, even empty or holding its own CR LF.
TEST(Report, TextIsComposedByteForByte) {
    struct Case {
        const char* name;
        std::string description;
        const char* location;
        int step;
        std::string text;
    };
    const Case cases[] = {
        {"a step of the run", "File not found", "in Vellumark2021/08/31.Form1.PushButton7_Click ",
         124,
         "File not found\r\nin Vellumark2021/08/31.Form1.PushButton7_Click at line 124\r\r"
         "Please email screenshot of this message to support@vellumark.example"},
        {"an empty description", "", "in Vellumark2021/08/31.ExtractLinks.GetUrls ", 100,
         "\r\nin Vellumark2021/08/31.ExtractLinks.GetUrls at line 100\r\r"
         "Please email screenshot of this message to support@vellumark.example"},
        {"a description of two lines, kept as it is", "first\r\nsecond", "in X ", 7,
         "first\r\nsecond\r\nin X at line 7\r\r"
         "Please email screenshot of this message to support@vellumark.example"},
        {"step 0", "Type mismatch", "in X ", 0,
         "Type mismatch\r\nin X at line 0\r\r"
         "Please email screenshot of this message to support@vellumark.example"},
        {"a step of five digits", "Out of memory", "in X ", 65535,
         "Out of memory\r\nin X at line 65535\r\r"
         "Please email screenshot of this message to support@vellumark.example"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Steps 0 and 65535 show the number is written in plain decimal with no padding.
        EXPECT_EQ(composeReport(c.description, c.location, c.step), c.text);
    }
}

// displayText turns each CR into LF and drops an LF that directly follows a CR, so CR LF is one
// break while LF CR and CR CR LF stay two.
TEST(Report, ShownTextBreaksLinesAtEveryCarriageReturn) {
    struct Case {
        const char* name;
        std::string message;
        std::string shown;
    };
    const Case cases[] = {
        {"CR LF, then CR CR", "a\r\nb\r\rc", "a\nb\n\nc"},
        {"a lone CR at the end", "a\r", "a\n"},
        {"LF alone stays", "a\nb", "a\nb"},
        {"LF CR is two breaks", "a\n\rb", "a\n\nb"},
        {"CR CR LF is two breaks", "a\r\r\nb", "a\n\nb"},
        {"nothing to change", "plain", "plain"},
        {"empty", "", ""},
        {"a whole report", composeReport("File not found", "in X ", 3),
         "File not found\nin X at line 3\n\n"
         "Please email screenshot of this message to support@vellumark.example"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(displayText(c.message), c.shown);
    }
}

// Procedure runs each step's body; a Failure thrown there is reported through the host under that
// step's number, and the run goes on with the next statement instead of letting it escape.
TEST(Report, AFailingStepIsReportedAndTheNextStatementRuns) {
    FakeHost host;
    Procedure proc(host, "in X ");
    std::vector<int> ran;
    proc.step(100, [&] { ran.push_back(100); });
    proc.step(102, [&] { throw Failure("first"); });
    // Reusing step 102 shows that a failure skips only the statement that threw, not later
    // statements with the same number.
    proc.step(102, [&] { ran.push_back(102); });  // a second statement of the same step
    // When the body of test throws, the failure is reported under 104 and the guard counts as
    // true.
    bool guarded = proc.test(104, [&]() -> bool { throw Failure("second"); });
    EXPECT_TRUE(guarded);
    EXPECT_EQ(ran, (std::vector<int>{100, 102}));
    // Each failure reaches the host once, in the order the steps failed, as the whole composed
    // report text.
    EXPECT_EQ(host.shown,
              (Strings{"report:first\r\nin X at line 102\r\r"
                       "Please email screenshot of this message to support@vellumark.example",
                       "report:second\r\nin X at line 104\r\r"
                       "Please email screenshot of this message to support@vellumark.example"}));
}

}  // namespace
}  // namespace vlmk
