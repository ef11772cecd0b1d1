/*
 * Finds and replaces one key's value in INI text by walking it line by line, without building a
 * table of its contents. LineReader splits the bytes into logical lines: quotes and backslash
 * escapes can carry a line across breaks, and comments and blanks are skipped. scan runs it once
 * per call and records where the wanted key's last value lies, where its section's last line ends,
 * and how the file's final line was left open. findValue cuts the value out at those offsets, and
 * withValue splices new text in at them, copying the bytes around the change unchanged.
 */
#include "settings/ini_settings_text.h"

#include "settings/ini_utf16.h"
#include "settings/ini_value_codec.h"

namespace vlmk::ini {
namespace {

bool isLineBreak(char c) { return c == '\n' || c == '\r'; }
// Line breaks count as blanks here, so the reader skips empty lines and leading blanks in one
// pass.
bool isLineSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string_view trimmed(std::string_view text) {
    // Blanks are a space or codes 9 to 13: tab, line feed, vertical tab, form feed and carriage
    // return.
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

// One line of the file. `end` is where the line stops (a line break, an
// unquoted ";" or the end of the file); `equals` the first unquoted,
// unescaped "=", or npos.
struct Line {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t equals = std::string_view::npos;
};

// Walks the lines of a file, skipping blank lines and comments.
class LineReader {
public:
    explicit LineReader(std::string_view data) : data_(data) {
        // A UTF-8 byte order mark is skipped once, before the first line.
        if (data_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    }

    bool next(Line& line) {
        const std::size_t size = data_.size();
        std::size_t start = pos_;
        while (start < size && isLineSpace(data_[start])) ++start;
        line.equals = std::string_view::npos;
        // quoted flips at each unescaped quote. While it is set, "=", ";" and line breaks neither
        // split nor end the line.
        bool quoted = false;
        std::size_t i = start;
        while (i < size) {
            const char c = data_[i++];
            if (c == '=') {
                // Only the first unquoted "=" splits key from value, so "a=b=c" has key "a" and
                // value "b=c".
                if (!quoted && line.equals == std::string_view::npos) line.equals = i - 1;
            } else if (isLineBreak(c)) {
                if (i == start + 1) {
                    ++start;
                } else if (!quoted) {
                    // Stepping back leaves the break for the next call, which skips it as a blank.
                    --i;
                    break;
                }
            } else if (c == '\\') {
                if (i < size) {
                    // The escaped character is taken whatever it is, so an escaped "=", ";", quote
                    // or break has no effect. An escaped CR LF or LF CR pair is taken whole, as
                    // one break.
                    const char escaped = data_[i++];
                    if (i < size && ((escaped == '\n' && data_[i] == '\r') ||
                                     (escaped == '\r' && data_[i] == '\n'))) {
                        ++i;
                    }
                } else {
                    danglingEscape_ = true;
                }
            } else if (c == '"') {
                quoted = !quoted;
            } else if (c == ';') {
                // A ";" as the line's first character makes the rest of that physical line a
                // comment. The comment and the blanks after it are skipped, and the line restarts
                // there. The mid-line case below stops on its ";", so the next call starts on it
                // and discards that trailing comment here.
                if (i == start + 1) {
                    while (i < size && !isLineBreak(data_[i])) ++i;
                    while (i < size && isLineSpace(data_[i])) ++i;
                    start = i;
                } else if (!quoted) {
                    // The line ends before the ";", so its end offset excludes the comment.
                    --i;
                    break;
                }
            }
        }
        // Only a last line that no break or ";" ended gets here; withValue uses these flags to
        // close that line before appending.
        if (i == size && i > start) {
            endsQuoted_ = quoted;
            endsInLine_ = true;
        }
        pos_ = i;
        line.start = start;
        line.end = i;
        // The result is false once only blanks and comments remain, which ends the caller's loop.
        return i > start;
    }

    // After the last line: whether the file ends inside a line (even after
    // an escaped line break), inside quotes, or in a backslash that escapes
    // whatever follows.
    bool endsInLine() const { return endsInLine_; }
    bool endsQuoted() const { return endsQuoted_; }
    bool danglingEscape() const { return danglingEscape_; }

private:
    std::string_view data_;
    std::size_t pos_ = 0;
    bool endsQuoted_ = false;
    bool endsInLine_ = false;
    bool danglingEscape_ = false;
};

// A key or section name as written, back to its text (UTF-8).
std::string unescapeKey(std::string_view key) {
    // UTF-16 units are built first, because %UXXXX gives a whole unit and toUtf8 then joins
    // surrogate pairs. For example, "a%20b\c" reads as "a b/c".
    std::u16string units;
    for (std::size_t i = 0; i < key.size();) {
        const auto c = static_cast<unsigned char>(key[i]);
        if (c == '\\') {
            units.push_back(u'/');
            ++i;
            continue;
        }
        // A "%" at the very end has no digits to read and stays literal.
        if (c != '%' || i + 1 == key.size()) {
            units.push_back(c);  // other bytes stand for themselves (Latin-1)
            ++i;
            continue;
        }
        std::size_t first = i + 1;
        std::size_t digits = 2;
        if (key[first] == 'U') {
            ++first;
            digits = 4;
        }
        std::uint32_t unit = 0;
        bool ok = first + digits <= key.size();
        for (std::size_t d = 0; ok && d < digits; ++d) {
            const int value = hexValue(key[first + d]);
            ok = value >= 0;
            unit = unit << 4 | static_cast<std::uint32_t>(value);
        }
        // A "%" without enough hex digits stays literal and reading resumes at the next byte, so
        // "%G1" stays "%G1".
        if (!ok) {
            units.push_back(u'%');
            ++i;
            continue;
        }
        units.push_back(static_cast<char16_t>(unit));
        i = first + digits;
    }
    return toUtf8(units);
}

// A key with its slashes tidied: none at either end, never two in a row.
std::string normalizedKey(std::string_view key) {
    // Section names are compared in this form, so "/a//b/" and "a/b" name the same section.
    std::string out;
    for (const char c : key) {
        if (c == '/' && (out.empty() || out.back() == '/')) continue;
        out.push_back(c);
    }
    if (!out.empty() && out.back() == '/') out.pop_back();
    return out;
}

std::string escapeKey(std::string_view key) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char16_t unit : toUtf16(key)) {
        // Letters, digits, "_", "-" and "." stay as they are. Other units up to 0xFF become %XX
        // and higher ones %UXXXX: a space gives "%20", "=" gives "%3D", and U+4E2D gives "%U4E2D".
        if (unit == u'/') {
            out.push_back('\\');
        } else if ((unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
                   (unit >= u'0' && unit <= u'9') || unit == u'_' || unit == u'-' || unit == u'.') {
            out.push_back(static_cast<char>(unit));
        } else if (unit <= 0xFF) {
            out += {'%', kHex[unit >> 4], kHex[unit & 0xF]};
        } else {
            out += {'%',
                    'U',
                    kHex[unit >> 12],
                    kHex[unit >> 8 & 0xF],
                    kHex[unit >> 4 & 0xF],
                    kHex[unit & 0xF]};
        }
    }
    return out;
}

// What a walk through the file finds for one key.
struct Scan {
    bool parsable = true;
    // The bytes of the key's last value, when it is there.
    std::size_t valueStart = std::string_view::npos;
    std::size_t valueEnd = 0;
    // The end of the section's last line (its header when it holds no key).
    std::size_t sectionEnd = std::string_view::npos;
    bool endsInLine = false;
    bool endsQuoted = false;
    bool danglingEscape = false;
};

Scan scan(std::string_view file, std::string_view section, std::string_view key) {
    const std::string wantedSection = normalizedKey(section);
    Scan found;
    LineReader reader(file);
    Line line;
    std::string current;  // the current section's name and "/", or nothing
    bool inWantedSection = false;
    while (reader.next(line)) {
        const std::string_view text = file.substr(line.start, line.end - line.start);
        // next returns only non-empty lines, so front() always has a character.
        if (text.front() == '[') {
            std::size_t close = text.find(']');
            // A header without "]" makes the file unparsable, but it is still read, with the whole
            // rest of the line as its name.
            if (close == std::string_view::npos) {
                found.parsable = false;
                close = text.size();
            }
            const std::string_view name = trimmed(text.substr(1, close - 1));
            // Any case of "General" is the top level, which no wanted section matches.
            // "[%General]" names a real section called General, the form withValue writes.
            if (equalsIgnoringCase(name, "general")) {
                current.clear();
            } else if (equalsIgnoringCase(name, "%general")) {
                current = std::string(name.substr(1)) + "/";
            } else {
                current = unescapeKey(name) + "/";
            }
            // current carries a trailing "/", which normalizedKey removes, so "[a]" matches the
            // section "a".
            inWantedSection = normalizedKey(current) == wantedSection && !current.empty();
        } else if (line.equals == std::string_view::npos) {
            // The continue also keeps such a line from moving sectionEnd.
            found.parsable = false;
            continue;
        } else {
            const std::string_view name =
                trimmed(file.substr(line.start, line.equals - line.start));
            // Key names must match exactly after unescaping. A later line for the same key
            // overwrites the offsets, so the last one wins.
            if (inWantedSection && unescapeKey(name) == key) {
                found.valueStart = line.equals + 1;
                found.valueEnd = line.end;
            }
        }
        if (inWantedSection) {
            // Past a comment that ends the line, so an added line is not in it.
            std::size_t end = line.end;
            if (end < file.size() && file[end] == ';') {
                while (end < file.size() && !isLineBreak(file[end])) ++end;
            }
            found.sectionEnd = end;
        }
    }
    found.endsInLine = reader.endsInLine();
    found.endsQuoted = reader.endsQuoted();
    found.danglingEscape = reader.danglingEscape();
    return found;
}

}  // namespace

// The section and key are placeholders: only the parsable flag is read.
bool isParsable(std::string_view file) { return scan(file, "-", "-").parsable; }

std::optional<std::string> findValue(std::string_view file, std::string_view section,
                                     std::string_view key) {
    const Scan found = scan(file, section, key);
    if (!found.parsable || found.valueStart == std::string_view::npos) return std::nullopt;
    return decodeValue(file.substr(found.valueStart, found.valueEnd - found.valueStart));
}

std::string withValue(std::string_view file, std::string_view section, std::string_view key,
                      std::string_view value) {
    // escapeKey never writes "=", so the first "=" of line is where its value starts.
    const std::string line = escapeKey(key) + "=" + escapeValue(value);
    const Scan found = scan(file, section, key);
    // An unparsable file is dropped: the call on empty text yields only the section header and the
    // new line.
    if (!found.parsable) return withValue({}, section, key, value);
    std::string out;
    // Only the value's bytes are replaced; the key as written and everything after the value (a
    // trailing comment, the break) are kept.
    if (found.valueStart != std::string_view::npos) {
        out.append(file.substr(0, found.valueStart));
        out.append(line.substr(line.find('=') + 1));
        out.append(file.substr(found.valueEnd));
        return out;
    }
    // A sectionEnd equal to the file size (the section's last line runs to the end) falls through
    // to the append below, as does npos for a missing section.
    if (found.sectionEnd < file.size()) {
        // Before the line break that ends the section's last line.
        out.append(file.substr(0, found.sectionEnd));
        out += "\n" + line;
        out.append(file.substr(found.sectionEnd));
        return out;
    }
    out.append(file);
    // Whatever the last line left open is closed first, so it cannot take
    // in what follows.
    bool lineOpen = found.endsInLine || (!file.empty() && !isLineBreak(file.back()));
    // The dangling backslash gets a line break to escape first. Adding the quote first would let
    // the backslash escape the quote instead.
    if (found.danglingEscape) {
        out += '\n';
        lineOpen = true;
    }
    if (found.endsQuoted) {
        out += '"';
        lineOpen = true;
    }
    if (lineOpen) out += '\n';
    // A new section is separated by an empty line unless the file is empty. "general" in any case
    // gets "%" so scan reads it as a named section, not the top level.
    if (found.sectionEnd == std::string_view::npos) {
        if (!file.empty()) out += '\n';
        out += '[';
        if (equalsIgnoringCase(section, "general")) out += '%';
        out += escapeKey(section);
        out += "]\n";
    }
    out += line;
    out += '\n';
    return out;
}

}  // namespace vlmk::ini
