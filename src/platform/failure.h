// The failure that any operation raises when it cannot complete.
#pragma once

#include <stdexcept>
#include <string>

namespace vlmk {

// `what()` is a one-line description, the first line of an error report.
class Failure : public std::runtime_error {
public:
    explicit Failure(const std::string& description) : std::runtime_error(description) {}
};

// A Failure described by the system's text for `errorNumber` (an errno value).
Failure systemFailure(int errorNumber);

}  // namespace vlmk
