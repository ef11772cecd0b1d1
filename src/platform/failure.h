// The failure that any operation raises when it cannot complete.
#pragma once

#include <stdexcept>
#include <string>

namespace vlmk {

// `what()` is a one-line description, the first line of an error report.
class Failure : public std::runtime_error {
public:
    explicit Failure(const std::string& description, int errorNumber = 0)
        : std::runtime_error(description), errorNumber_(errorNumber) {}

    // The errno value behind the failure, 0 when it has none.
    int errorNumber() const { return errorNumber_; }

private:
    int errorNumber_;
};

// A Failure described by the system's text for `errorNumber` (an errno value).
Failure systemFailure(int errorNumber);

}  // namespace vlmk
