// The uniform error report: how a reporting procedure turns a failing step
// into one message and then goes on with the statement after it.
//
// A reporting procedure reads as its list of numbered steps:
//
//     Procedure proc(reporter, kGetUrlsLocation);
//     proc.step(100, [&] { local = isLocalEntry(entry); });
//     if (proc.test(116, [&] { return fetched; })) { ... }
//
// Each statement runs inside `step`; a Failure (or any std::exception) it
// throws is composed into the report text and handed to the Reporter, and the
// procedure resumes at the next statement. A failing condition counts as true,
// so the block it guards runs. An exception of a type not derived from
// std::exception is not a failure: it passes through, abandoning the whole
// command (the command-line tool ends a run that way when its output closes).
// A report is counted before the Reporter is called; what the Reporter
// throws passes through.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/failure.h"

namespace vlmk {

// The address the report asks the user to write to.
inline constexpr std::string_view kSupportAddress = "support@vellumark.example";

// Composes the report text byte for byte: description, CR LF, location (which
// ends with a space), "at line ", the step number, CR, CR, the request.
std::string composeReport(std::string_view description, std::string_view location, int step);

// The report text as it is shown: CR LF and lone CR become "\n", so the empty
// line between the location and the request stays visible.
std::string displayText(std::string_view message);

// Shows a composed report and returns when the user has seen it. The window
// shows the "Application Error" box; the command-line tool prints it.
class Reporter {
public:
    virtual ~Reporter() = default;
    virtual void report(const std::string& message) = 0;
};

// One reporting procedure with its location text.
class Procedure {
public:
    // `location` is kept as a view: it must outlive the procedure (the
    // location texts below, or a literal).
    Procedure(Reporter& reporter, std::string_view location)
        : reporter_(reporter), location_(location) {}

    // Runs one statement of step `number`. Returns false when it failed (and
    // was reported), true otherwise.
    template <class Statement>
    bool step(int number, Statement&& statement) {
        try {
            std::forward<Statement>(statement)();
            return true;
        } catch (const std::exception& e) {
            fail(number, e.what());
        }
        return false;
    }

    // Tests the condition of step `number`; a condition that fails is
    // reported and counts as true, so the block it guards runs.
    template <class Condition>
    bool test(int number, Condition&& condition) {
        bool result = true;
        step(number, [&] { result = std::forward<Condition>(condition)(); });
        return result;
    }

    // Reports a failure of step `number` directly (for failures that were
    // caught elsewhere, such as in a download thread, and are reported now).
    void fail(int number, std::string_view description);

    std::string_view location() const { return location_; }

    // How many failures were reported, and the descriptions of the first and
    // of the last.
    int failures() const { return failures_; }
    const std::string& firstFailure() const { return firstFailure_; }
    const std::string& lastFailure() const { return lastFailure_; }

private:
    Reporter& reporter_;
    std::string_view location_;
    int failures_ = 0;
    std::string firstFailure_;
    std::string lastFailure_;
};

// Location texts of the engine's reporting procedures.
inline constexpr std::string_view kPushButton7Location =
    "in Vellumark2021/08/31.Form1.PushButton7_Click ";
inline constexpr std::string_view kGetUrlsLocation = "in Vellumark2021/08/31.ExtractLinks.GetUrls ";

}  // namespace vlmk
