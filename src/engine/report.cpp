/*
 * Composes an error report from a description, location and step number, turns its carriage
 * returns into newlines for display, and lets a Procedure record each failure before handing the
 * report to its Reporter.
 */
#include "engine/report.h"

namespace vlmk {

std::string composeReport(std::string_view description, std::string_view location, int step) {
    std::string text;
    text.reserve(description.size() + location.size() + 80);
    text.append(description);
    text.append("\r\n");
    text.append(location);
    text.append("at line ");
    text.append(std::to_string(step));
    text.append("\r\r");
    text.append("Please email screenshot of this message to ");
    text.append(kSupportAddress);
    return text;
}

std::string displayText(std::string_view message) {
    std::string text;
    text.reserve(message.size());
    for (size_t i = 0; i < message.size(); ++i) {
        char c = message[i];
        if (c == '\r') {
            text.push_back('\n');
            // A CR LF pair becomes one newline, while the CR CR from composeReport gives two,
            // which keeps the blank line.
            if (i + 1 < message.size() && message[i + 1] == '\n') ++i;
        } else {
            text.push_back(c);
        }
    }
    return text;
}

void Procedure::fail(int number, std::string_view description) {
    // The post-increment tests the old count, so only the first failure sets firstFailure_.
    if (failures_++ == 0) firstFailure_ = description;
    lastFailure_ = description;
    reporter_.report(composeReport(description, location_, number));
}

}  // namespace vlmk
