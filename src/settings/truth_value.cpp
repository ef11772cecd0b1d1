/*
 * Reads a stored setting text as a truth value. After blanks are trimmed, the words true and false
 * in any letter case decide directly. Any other text must pass isDecimalNumber before
 * std::from_chars reads it as a double, and nonzero means true.
 */
#include "settings/truth_value.h"

#include <cctype>
#include <charconv>

#include "platform/failure.h"

namespace vlmk {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// A decimal number: sign, digits with at most one point, optional exponent.
bool isDecimalNumber(std::string_view text) {
    // Stricter than from_chars alone: "inf", "nan" and hexadecimal forms are refused, at least one
    // digit is needed, and an exponent needs digits, so ".5" and "5." pass but "." and "1e" do
    // not.
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++digits;
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exponentDigits = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0) return false;
    }
    return i == text.size();
}

}  // namespace

bool readTruth(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (equalsIgnoringCase(text, "true")) return true;
    if (equalsIgnoringCase(text, "false")) return false;
    if (!isDecimalNumber(text)) throw Failure("Type mismatch");
    double number = 0;
    const char* first = text.data();
    // std::from_chars accepts no leading "+", so it is stepped over; a "-" is left for from_chars.
    if (*first == '+') ++first;
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), number);
    // Example: "1e999" and "-1e999" read as true, while "1e-999" holds "e-" and reads as false.
    if (error == std::errc::result_out_of_range) {
        // Too large is not 0; too small to tell from 0 reads as 0.
        return text.find("e-") == std::string_view::npos &&
               text.find("E-") == std::string_view::npos;
    }
    if (error != std::errc() || end != text.data() + text.size()) throw Failure("Type mismatch");
    return number != 0;
}

}  // namespace vlmk
