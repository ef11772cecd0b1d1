/*
 * Reads and edits INI text in the format the settings store writes, without a full parse.
 * LineReader splits the bytes into logical lines, honouring quotes, backslash escapes and ";"
 * comments. scan walks those lines, unescaping section and key names, and records where the wanted
 * key's last value lies and where its section ends. findValue decodes that value with
 * unescapeValue and valueText. withValue splices a newly escaped value into the old bytes, adds a
 * line to the section, or appends a new section. A file that scan finds unparsable reads as having
 * no value and is rewritten from nothing.
 */
#include "app/ini_settings_text.h"

#include <cstdint>
#include <vector>

namespace vlmk::ini {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool isLineBreak(char c) { return c == '\n' || c == '\r'; }
// Line breaks count as space here, so LineReader skips blank lines along with leading blanks.
bool isLineSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Only space and tab, so trimming a value never removes a line break or other control character
// produced by an escape.
bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Returns -1 for anything that is not a hex digit; for example 'b' gives 11 and 'G' gives -1.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// ASCII-only case folding: "GENERAL" equals "general", while bytes at 0x80 and above must match
// exactly.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string_view trimmed(std::string_view text) {
    // Space plus '\t' through '\r', which covers tab, LF, VT, FF and CR.
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

// UTF-8 into UTF-16 code units, fed in pieces: a sequence cut between two
// pieces is finished by the next one; one U+FFFD per malformed sequence.
class Utf8Decoder {
public:
    // Keeps a reference to out, which must outlive the decoder. Its state carries over from one
    // feed to the next.
    explicit Utf8Decoder(std::u16string& out) : out_(out) {}

    void feed(std::string_view bytes) {
        for (const char c : bytes) take(static_cast<unsigned char>(c));
    }
    // An unfinished sequence at the end: dropped, or one U+FFFD.
    void finish(bool replaceUnfinished) {
        if (need_ > 0 && replaceUnfinished) out_.push_back(kReplacement);
        need_ = 0;
    }

private:
    // need_ counts the continuation bytes still expected, and low_/high_ bound the next one. The
    // bounds reset to 80..BF once the first continuation byte is accepted. A byte out of range
    // ends the sequence with one U+FFFD and is then read again as a fresh lead byte, so E2 41
    // gives U+FFFD followed by 'A'.
    void take(unsigned char byte) {
        if (need_ > 0) {
            if (byte >= low_ && byte <= high_) {
                point_ = point_ << 6 | (byte & 0x3F);
                low_ = 0x80;
                high_ = 0xBF;
                if (--need_ == 0) emit(point_);
                return;
            }
            out_.push_back(kReplacement);
            need_ = 0;
        }
        if (byte < 0x80) {
            out_.push_back(byte);
        } else if (byte >= 0xC2 && byte <= 0xDF) {
            // C0 and C1 are excluded because they could only encode overlong forms; they reach the
            // final else and give U+FFFD.
            start(byte & 0x1F, 1, 0x80, 0xBF);
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            // After E0 the next byte must be at least A0, which rejects overlong forms. After ED
            // it must be at most 9F, so surrogates are never decoded. ED A0 80 gives three U+FFFD:
            // the bad A0 ends the sequence, and then A0 and 80 are each stray continuation bytes.
            start(byte & 0x0F, 2, byte == 0xE0 ? 0xA0 : 0x80, byte == 0xED ? 0x9F : 0xBF);
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            // F0 needs at least 90 to reject overlong forms, and F4 allows at most 8F, which caps
            // code points at U+10FFFF. F5 to FF fall to the else branch.
            start(byte & 0x07, 3, byte == 0xF0 ? 0x90 : 0x80, byte == 0xF4 ? 0x8F : 0xBF);
        } else {
            out_.push_back(kReplacement);
        }
    }
    void start(std::uint32_t bits, int need, unsigned char low, unsigned char high) {
        point_ = bits;
        need_ = need;
        low_ = low;
        high_ = high;
    }
    // Code points above the BMP become a surrogate pair. U+1F600 minus 0x10000 is 0xF600; 0xF600
    // >> 10 is 0x3D, giving D83D, and 0xF600 & 0x3FF is 0x200, giving DE00.
    void emit(std::uint32_t point) {
        if (point < 0x10000) {
            out_.push_back(static_cast<char16_t>(point));
        } else {
            point -= 0x10000;
            out_.push_back(static_cast<char16_t>(0xD800 + (point >> 10)));
            out_.push_back(static_cast<char16_t>(0xDC00 + (point & 0x3FF)));
        }
    }

    std::u16string& out_;
    std::uint32_t point_ = 0;
    int need_ = 0;
    unsigned char low_ = 0x80;
    unsigned char high_ = 0xBF;
};

// finish(true) turns a sequence cut off at the end of the text into one U+FFFD.
std::u16string toUtf16(std::string_view text) {
    std::u16string units;
    Utf8Decoder decoder(units);
    decoder.feed(text);
    decoder.finish(true);
    return units;
}

// Encodes one code point in 1 to 4 bytes. For example, U+00E9 gives C3 A9, since 0xE9 >> 6 is 3
// and 0xE9 & 0x3F is 0x29. Lone surrogates never get here: toUtf8 handles them first.
void appendUtf8(std::string& out, std::uint32_t point) {
    if (point < 0x80) {
        out.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | point >> 6));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | point >> 12));
        out.push_back(static_cast<char>(0x80 | (point >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | point >> 18));
        out.push_back(static_cast<char>(0x80 | (point >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
}

// UTF-16 into UTF-8; a surrogate without its partner becomes "?".
std::string toUtf8(std::u16string_view units) {
    std::string out;
    // The unit count is only a lower bound, because units above 0x7F take more than one byte.
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            // Combines a high and a low surrogate: 0x10000 + ((high - D800) << 10) + (low - DC00).
            appendUtf8(out, 0x10000 + ((unit - 0xD800u) << 10) + (units[i + 1] - 0xDC00u));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            out.push_back('?');
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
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
        // A UTF-8 byte order mark at the very start is skipped.
        if (data_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    }

    // Fills line and returns false once no text is left. A '"' toggles quoting, so a line break
    // inside quotes does not end the line. A backslash swallows the next character, taking CR LF
    // or LF CR as a pair, so an escaped '=', '"', ';' or line break has no effect. An unquoted ';'
    // in mid-line ends the line at the ';'. The next call then starts on that ';', sees it first,
    // and skips it as a comment line.
    bool next(Line& line) {
        const std::size_t size = data_.size();
        std::size_t start = pos_;
        while (start < size && isLineSpace(data_[start])) ++start;
        line.equals = std::string_view::npos;
        bool quoted = false;
        std::size_t i = start;
        while (i < size) {
            const char c = data_[i++];
            if (c == '=') {
                if (!quoted && line.equals == std::string_view::npos) line.equals = i - 1;
            } else if (isLineBreak(c)) {
                if (i == start + 1) {
                    ++start;
                } else if (!quoted) {
                    --i;
                    break;
                }
            } else if (c == '\\') {
                if (i < size) {
                    const char escaped = data_[i++];
                    if (i < size && ((escaped == '\n' && data_[i] == '\r') ||
                                     (escaped == '\r' && data_[i] == '\n'))) {
                        ++i;
                    }
                } else {
                    // A backslash as the very last byte has nothing to escape. withValue reads
                    // this flag to add a line break for it to swallow.
                    danglingEscape_ = true;
                }
            } else if (c == '"') {
                quoted = !quoted;
            } else if (c == ';') {
                if (i == start + 1) {
                    while (i < size && !isLineBreak(data_[i])) ++i;
                    while (i < size && isLineSpace(data_[i])) ++i;
                    start = i;
                } else if (!quoted) {
                    --i;
                    break;
                }
            }
        }
        // Only a line that runs into the end of the data records how the file ends.
        if (i == size && i > start) {
            endsQuoted_ = quoted;
            endsInLine_ = true;
        }
        pos_ = i;
        line.start = start;
        line.end = i;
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
    std::u16string units;
    for (std::size_t i = 0; i < key.size();) {
        const auto c = static_cast<unsigned char>(key[i]);
        if (c == '\\') {
            units.push_back(u'/');
            ++i;
            continue;
        }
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
            // When a digit is bad the loop stops; the '%' is kept literally and the following
            // characters are read again as plain text.
            unit = unit << 4 | static_cast<std::uint32_t>(value);
        }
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
    std::string out;
    for (const char c : key) {
        if (c == '/' && (out.empty() || out.back() == '/')) continue;
        out.push_back(c);
    }
    if (!out.empty() && out.back() == '/') out.pop_back();
    return out;
}

// Letters, digits, '_', '-' and '.' stay as they are, and '/' becomes '\'. Other units up to 0xFF
// become %XX, and higher ones %UXXXX, so "a b" gives "a%20b" and "€" gives "%U20AC". It works on
// UTF-16 units, so a character above the BMP gives two %U escapes.
std::string escapeKey(std::string_view key) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char16_t unit : toUtf16(key)) {
        if (unit == u'/') {
            out.push_back('\\');
        } else if ((unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
                   (unit >= u'0' && unit <= u'9') || unit == u'_' || unit == u'-' || unit == u'.') {
            out.push_back(static_cast<char>(unit));
        } else if (unit <= 0xFF) {
            out += {'%', kHex[unit >> 4], kHex[unit & 0xF]};
        } else {
            out += {'%', 'U', kHex[unit >> 12], kHex[unit >> 8 & 0xF], kHex[unit >> 4 & 0xF],
                    kHex[unit & 0xF]};
        }
    }
    return out;
}

// The text of a value as written: a plain text, or the items of a list.
struct Unescaped {
    std::u16string text;
    bool isList = false;
    std::vector<std::u16string> items;
};

// Decodes a raw value. Trailing blanks are cut only back to chopLimit, so blanks produced by an
// escape or closed inside quotes survive, and a quoted value is never cut. Thus ` a b  ` gives "a
// b", while `"a "` gives "a ". Unquoted commas split the value into list items.
Unescaped unescapeValue(std::string_view raw) {
    Unescaped result;
    std::u16string& text = result.text;
    Utf8Decoder decoder(text);
    bool inQuotes = false;
    bool valueQuoted = false;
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
            // A final backslash escapes nothing, and the blanks before it are kept.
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
                if (code == 'x' && (i >= raw.size() || digit(raw[i]) < 0)) {
                    if (i >= raw.size()) {
                        chopAtEnd = false;
                        break;
                    }
                    chopLimit = text.size();
                    continue;  // "\x" without a digit stands for nothing
                }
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
            // valueQuoted stops any trailing cut. Blanks after the closing quote are skipped, so
            // `"a"  ` gives "a".
            ++i;
            valueQuoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipBlanks();
                chopLimit = text.size();
            }
        } else if (c == ',' && !inQuotes) {
            if (!valueQuoted) chopTrailingBlanks();
            result.isList = true;
            result.items.push_back(std::move(text));
            text.clear();
            valueQuoted = false;
            ++i;
            skipBlanks();
            chopLimit = 0;
        } else {
            // Copies everything up to the next '\', '"' or ',' to the decoder in one piece; the
            // decoder finishes a sequence cut between pieces.
            std::size_t j = i + 1;
            while (j < raw.size() && raw[j] != '\\' && raw[j] != '"' && raw[j] != ',') ++j;
            decoder.feed(raw.substr(i, j - i));
            i = j;
        }
    }
    if (!valueQuoted && chopAtEnd) chopTrailingBlanks();
    // A sequence cut off at the end is dropped here rather than replaced.
    decoder.finish(false);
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
            if (!joined.empty() || &item != &value.items.front()) joined += ", ";
            joined += toUtf8(startsWith(item, u"@@") ? std::u16string_view(item).substr(1)
                                                     : std::u16string_view(item));
        }
        return joined;
    }
    const std::u16string_view text = value.text;
    if (!startsWith(text, u"@")) return toUtf8(text);
    if (text.size() > 1 && text.back() == u')') {
        if (startsWith(text, u"@String(")) return toUtf8(text.substr(8, text.size() - 9));
        if (startsWith(text, u"@ByteArray(")) {
            // Bytes, one per code unit, read as UTF-8.
            std::string bytes;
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
    if (startsWith(text, u"@@")) return toUtf8(text.substr(1));
    return toUtf8(text);
}

// What a walk through the file finds for one key.
struct Scan {
    // Cleared by a header without ']' or by a line that has no unquoted '='.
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

// current holds the section's name plus '/'. A header of [General] in any case empties it, so keys
// there never match, while [%General] gives "General/". So findValue for section "General" finds
// keys only under [%General], which is how withValue writes that header. Key names match exactly,
// and a later line for the same key replaces the earlier one.
Scan scan(std::string_view file, std::string_view section, std::string_view key) {
    const std::string wantedSection = normalizedKey(section);
    Scan found;
    LineReader reader(file);
    Line line;
    std::string current;  // the current section's name and "/", or nothing
    bool inWantedSection = false;
    while (reader.next(line)) {
        const std::string_view text = file.substr(line.start, line.end - line.start);
        // Safe, because next returns only non-empty lines.
        if (text.front() == '[') {
            std::size_t close = text.find(']');
            if (close == std::string_view::npos) {
                found.parsable = false;
                close = text.size();
            }
            const std::string_view name = trimmed(text.substr(1, close - 1));
            if (equalsIgnoringCase(name, "general")) {
                current.clear();
            } else if (equalsIgnoringCase(name, "%general")) {
                current = std::string(name.substr(1)) + "/";
            } else {
                current = unescapeKey(name) + "/";
            }
            inWantedSection = normalizedKey(current) == wantedSection && !current.empty();
        } else if (line.equals == std::string_view::npos) {
            found.parsable = false;
            // The continue also skips the section-end update below; the result is discarded anyway
            // because the file is unparsable.
            continue;
        } else {
            const std::string_view name = trimmed(file.substr(line.start, line.equals - line.start));
            if (inWantedSection && unescapeKey(name) == key) {
                found.valueStart = line.equals + 1;
                found.valueEnd = line.end;
            }
        }
        if (inWantedSection) {
            // Past a comment that ends the line, so an added line is not in it.
            std::size_t end = line.end;
            // line.end sits on the ';' when a comment ends the line.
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

// The "-" section and key only drive the walk; just the parsable flag is used.
bool isParsable(std::string_view file) { return scan(file, "-", "-").parsable; }

std::optional<std::string> findValue(std::string_view file, std::string_view section,
                                     std::string_view key) {
    const Scan found = scan(file, section, key);
    // nullopt when the file is unparsable or the key is missing; valueText adds nullopt for typed
    // values.
    if (!found.parsable || found.valueStart == std::string_view::npos) return std::nullopt;
    return valueText(unescapeValue(file.substr(found.valueStart, found.valueEnd - found.valueStart)));
}

// Produces the text written after '='. A value holding NUL is wrapped in @String(...), and one
// starting with '@' gets a second '@', so valueText reads both back as plain text. ';', ',' or '='
// anywhere, or a space at either end, makes the value quoted, so "a,b" is written as "\"a,b\"".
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
    bool escapeNextIfHexDigit = false;
    const auto hex = [](char16_t unit) {
        std::u16string digits;
        do {
            digits.insert(digits.begin(), u"0123456789abcdef"[unit & 0xF]);
            unit >>= 4;
        } while (unit != 0);
        return u"\\x" + digits;
    };
    for (const char16_t unit : units) {
        if (unit == u';' || unit == u',' || unit == u'=') needsQuotes = true;
        // A digit right after a numeric escape would be read as part of it.
        if (escapeNextIfHexDigit && unit < 0x80 && hexValue(static_cast<char>(unit)) >= 0) {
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
    if (needsQuotes || (!escaped.empty() && (escaped.front() == u' ' || escaped.back() == u' '))) {
        escaped = u"\"" + escaped + u"\"";
    }
    return toUtf8(escaped);
}

// Three cases. If the key is present, only its value bytes are replaced, keeping the key's
// spelling and any trailing comment. If the section exists, a line is inserted at its end.
// Otherwise a section is appended at the end of the file. For example, an empty file with section
// "Main", key "k" and value "v" gives "[Main]\nk=v\n".
std::string withValue(std::string_view file, std::string_view section, std::string_view key,
                      std::string_view value) {
    const std::string line = escapeKey(key) + "=" + escapeValue(value);
    const Scan found = scan(file, section, key);
    // An unparsable file is dropped entirely and rewritten as just this section and line.
    if (!found.parsable) return withValue({}, section, key, value);
    std::string out;
    if (found.valueStart != std::string_view::npos) {
        out.append(file.substr(0, found.valueStart));
        // escapeKey writes '=' as %3D, so the first '=' in line is always the separator.
        out.append(line.substr(line.find('=') + 1));
        out.append(file.substr(found.valueEnd));
        return out;
    }
    // When the section's last line ends exactly at the end of the file, the append path below runs
    // instead, without a new header.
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
    if (found.danglingEscape) {
        out += '\n';
        lineOpen = true;
    }
    if (found.endsQuoted) {
        out += '"';
        lineOpen = true;
    }
    if (lineOpen) out += '\n';
    if (found.sectionEnd == std::string_view::npos) {
        if (!file.empty()) out += '\n';
        out += '[';
        // Marked with '%' so the header is read back as a section named General rather than as the
        // general group.
        if (equalsIgnoringCase(section, "general")) out += '%';
        out += escapeKey(section);
        out += "]\n";
    }
    out += line;
    out += '\n';
    return out;
}

}  // namespace vlmk::ini
