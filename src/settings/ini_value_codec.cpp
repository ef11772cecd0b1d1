/*
 * Turns the text after "=" on a settings line into the text it stands for, and back. Reading runs
 * in two steps: unescapeValue undoes escapes, quotes and surrounding blanks into UTF-16 and splits
 * on unquoted commas into list items, then valueText strips the "@" markers, giving nullopt for
 * typed forms that hold no text. escapeValue goes the other way. It marks texts that begin with
 * "@" or hold a NUL so that valueText gives them back unchanged. It also quotes or escapes
 * whatever unescapeValue would otherwise alter.
 */
#include "settings/ini_value_codec.h"

#include <cstdint>
#include <vector>

#include "settings/ini_utf16.h"

namespace vlmk::ini {
namespace {

bool isLineBreak(char c) { return c == '\n' || c == '\r'; }
bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The text of a value as written: a plain text, or the items of a list.
struct Unescaped {
    // For a plain value this is the whole text; for a list unescapeValue moves it into items at
    // the end, so only items is read.
    std::u16string text;
    bool isList = false;
    std::vector<std::u16string> items;
};

Unescaped unescapeValue(std::string_view raw) {
    Unescaped result;
    std::u16string& text = result.text;
    // The decoder appends to text itself, so after text is moved into items and cleared at a comma
    // it keeps writing into the same, now empty, string.
    Utf8Decoder decoder(text);
    bool inQuotes = false;
    bool valueQuoted = false;
    // Blanks at or below this length came from escapes or quotes and chopTrailingBlanks leaves
    // them; each escape and each closing quote raises it. Example: for raw backslash-t the tab
    // sits below the limit and stays, while the two trailing spaces of raw "ab  " are chopped.
    std::size_t chopLimit = 0;
    bool chopAtEnd = true;  // not when the value ends in an escape
    std::size_t i = 0;
    const auto skipBlanks = [&] {
        while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t')) ++i;
    };
    const auto chopTrailingBlanks = [&] {
        while (text.size() > chopLimit && isBlank(text.back())) text.pop_back();
    };
    skipBlanks();
    chopLimit = text.size();
    while (i < raw.size()) {
        const char c = raw[i];
        if (c == '\\') {
            // A lone backslash at the end adds nothing and keeps the blanks before it: raw "a  "
            // plus a final backslash yields "a  ".
            if (++i >= raw.size()) {
                chopAtEnd = false;
                break;
            }
            const char code = raw[i++];
            static constexpr std::string_view kFrom = "abfnrtv\"?'\\";
            static constexpr std::u16string_view kTo = u"\a\b\f\n\r\t\v\"?'\\";
            if (const std::size_t at = kFrom.find(code); at != std::string_view::npos) {
                text.push_back(kTo[at]);
            } else if (code == 'x' || (code >= '0' && code <= '7')) {
                // Digits as many as follow; the value is a UTF-16 code unit.
                const int base = code == 'x' ? 16 : 8;
                const auto digit = [&](char d) {
                    const int value = hexValue(d);
                    return value >= 0 && value < base ? value : -1;
                };
                // A "\x" followed by a non-hex character adds nothing and raises chopLimit; at the
                // very end it also turns off the final chop, like a lone backslash.
                if (code == 'x' && (i >= raw.size() || digit(raw[i]) < 0)) {
                    if (i >= raw.size()) {
                        chopAtEnd = false;
                        break;
                    }
                    chopLimit = text.size();
                    continue;  // "\x" without a digit stands for nothing
                }
                // Octal starts from the digit already read and hex from zero; there is no limit on
                // digits and the unit wraps at 16 bits, so \101 and \x41 both give U+0041.
                std::uint16_t unit = code == 'x' ? 0 : static_cast<std::uint16_t>(code - '0');
                while (i < raw.size() && digit(raw[i]) >= 0) {
                    unit = static_cast<std::uint16_t>(unit * base + digit(raw[i++]));
                }
                text.push_back(unit);
            } else if (isLineBreak(code)) {
                // An escaped line break continues the line.
                if (i < raw.size() && isLineBreak(raw[i]) && raw[i] != code) ++i;
            }
            // Any other escaped character is dropped.
            chopLimit = text.size();
        } else if (c == '"') {
            // A quote is never kept: it toggles inQuotes, and valueQuoted turns off the
            // trailing-blank chop for the current item; blanks right after a closing quote are
            // skipped in raw.
            ++i;
            valueQuoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipBlanks();
                chopLimit = text.size();
            }
        } else if (c == ',' && !inQuotes) {
            // An unquoted comma ends an item: its trailing blanks are chopped unless it had
            // quotes, the blanks after the comma are skipped, and chopLimit restarts at 0 for the
            // next item.
            if (!valueQuoted) chopTrailingBlanks();
            result.isList = true;
            result.items.push_back(std::move(text));
            text.clear();
            valueQuoted = false;
            ++i;
            skipBlanks();
            chopLimit = 0;
        } else {
            // Plain bytes up to the next backslash, quote or comma go to the decoder in one piece;
            // a comma inside quotes reaches this branch and starts its own run.
            std::size_t j = i + 1;
            while (j < raw.size() && raw[j] != '\\' && raw[j] != '"' && raw[j] != ',') ++j;
            decoder.feed(raw.substr(i, j - i));
            i = j;
        }
    }
    if (!valueQuoted && chopAtEnd) chopTrailingBlanks();
    // An unfinished UTF-8 sequence at the end is dropped, not replaced.
    decoder.finish(false);
    // The last item is added only for a list, so raw "a," gives the items "a" and "".
    if (result.isList) result.items.push_back(std::move(text));
    return result;
}

bool startsWith(std::u16string_view text, std::u16string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The text a stored value stands for; nullopt for a typed value.
std::optional<std::string> valueText(const Unescaped& value) {
    if (value.isList) {
        std::string joined;
        for (const std::u16string& item : value.items) {
            // Every item but the first gets ", " before it, even after an empty one: items "" and
            // "b" join to ", b". An item loses one "@" of a leading "@@" but is never read as a
            // typed form.
            if (!joined.empty() || &item != &value.items.front()) joined += ", ";
            joined += toUtf8(startsWith(item, u"@@") ? std::u16string_view(item).substr(1)
                                                     : std::u16string_view(item));
        }
        return joined;
    }
    const std::u16string_view text = value.text;
    if (!startsWith(text, u"@")) return toUtf8(text);
    // Typed forms are recognised only when the text ends in ")"; "@String(x" falls through and
    // comes back as it stands.
    if (text.size() > 1 && text.back() == u')') {
        if (startsWith(text, u"@String(")) return toUtf8(text.substr(8, text.size() - 9));
        if (startsWith(text, u"@ByteArray(")) {
            // Bytes, one per code unit, read as UTF-8.
            std::string bytes;
            // Example: units 0xC3 and 0xA9 read as UTF-8 give "é"; a unit above 0xFF becomes "?"
            // before the reading.
            for (const char16_t unit : text.substr(11, text.size() - 12)) {
                bytes.push_back(unit <= 0xFF ? static_cast<char>(unit) : '?');
            }
            return toUtf8(toUtf16(bytes));
        }
        for (const std::u16string_view typed :
             {u"@Variant(", u"@Rect(", u"@Size(", u"@Point(", u"@DateTime("}) {
            if (startsWith(text, typed)) return std::nullopt;
        }
        if (text == u"@Invalid()") return std::nullopt;
    }
    // Any other text beginning with "@" is kept, with "@@" losing one "@".
    if (startsWith(text, u"@@")) return toUtf8(text.substr(1));
    return toUtf8(text);
}

}  // namespace

std::optional<std::string> decodeValue(std::string_view raw) {
    return valueText(unescapeValue(raw));
}

std::string escapeValue(std::string_view value) {
    std::u16string units = toUtf16(value);
    // Texts that would read as typed values are marked as texts.
    if (units.find(u'\0') != std::u16string::npos) {
        units = u"@String(" + units + u")";
    } else if (startsWith(units, u"@")) {
        units.insert(units.begin(), u'@');
    }
    std::u16string escaped;
    bool needsQuotes = false;
    // Set after \0 or a \x escape, because unescapeValue reads as many digits as follow: U+0001
    // then "7" is written \x1\x37, not \x17.
    bool escapeNextIfHexDigit = false;
    // Lower-case hex with no leading zeros: 0x1F gives \x1f.
    const auto hex = [](char16_t unit) {
        std::u16string digits;
        do {
            digits.insert(digits.begin(), u"0123456789abcdef"[unit & 0xF]);
            unit >>= 4;
        } while (unit != 0);
        return u"\\x" + digits;
    };
    for (const char16_t unit : units) {
        // Semicolons, commas and equal signs are not escaped but make the whole value quoted.
        if (unit == u';' || unit == u',' || unit == u'=') needsQuotes = true;
        // A digit right after a numeric escape would be read as part of it.
        if (escapeNextIfHexDigit && unit < 0x80 && hexValue(static_cast<char>(unit)) >= 0) {
            // The continue keeps escapeNextIfHexDigit set, so each digit of a run after a numeric
            // escape is escaped too.
            escaped += hex(unit);
            continue;
        }
        escapeNextIfHexDigit = false;
        static constexpr std::u16string_view kFrom = u"\a\b\f\n\r\t\v";
        static constexpr std::u16string_view kTo = u"abfnrtv";
        if (unit == 0) {
            escaped += u"\\0";
            escapeNextIfHexDigit = true;
        } else if (const std::size_t at = kFrom.find(unit); at != std::u16string_view::npos) {
            escaped += {u'\\', kTo[at]};
        } else if (unit == u'"' || unit == u'\\') {
            escaped += {u'\\', unit};
        } else if (unit <= 0x1F) {
            escaped += hex(unit);
            escapeNextIfHexDigit = true;
        } else {
            escaped.push_back(unit);
        }
    }
    // Quotes keep a leading or trailing space that unescapeValue would otherwise skip or chop;
    // tabs need none, being written as \t.
    if (needsQuotes || (!escaped.empty() && (escaped.front() == u' ' || escaped.back() == u' '))) {
        escaped = u"\"" + escaped + u"\"";
    }
    return toUtf8(escaped);
}

}  // namespace vlmk::ini
