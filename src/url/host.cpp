/*
 * Parses and writes back the host of a URL. parseHost picks the path from the input: a bracketed
 * host goes through parseIpv6 and appendIpv6; a host of a non-special address is only checked for
 * forbidden bytes and percent-encoded. A special host is decoded and lower-cased by
 * canonicalHostPass, and sent through domainToAscii when it holds non-ASCII bytes. When
 * endsInNumber holds it must then parse as IPv4 and is written in dotted decimal. The text goes to
 * out, cleared first, and its kind to kind; failure returns false.
 */
#include "url/host.h"

#include <cstddef>
#include <string>

#include "url/encode_sets.h"

namespace vlmk::url::detail {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// NUL, tab, LF, CR, space, "#", "/", ":", "<", ">", "?", "@", "[", "\",
// "]", "^" and "|".
bool isForbiddenHostByte(unsigned char c) {
    switch (c) {
        case 0x00:
        case '\t':
        case '\n':
        case '\r':
        case ' ':
        case '#':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|':
            return true;
        default:
            return false;
    }
}

// One pass over a special host, appended to `out`: "%XX" decoded, ASCII
// letters lower-cased, other bytes copied. A space or "*" is written
// percent-encoded (the Standard refuses the first and keeps the second, the
// browser does neither); C0 controls, "#", "%", "/", ":", "<", ">", "?", "@",
// "[", "\", "]", "^", "|" and DEL fail the host. `nonAscii`: a byte above
// 0x7F was copied.
bool canonicalHostPass(std::string_view input, std::string& out, bool& nonAscii) {
    nonAscii = false;
    for (std::size_t i = 0; i < input.size(); ++i) {
        auto c = static_cast<unsigned char>(input[i]);
        // "%" needs two hex digits after it or the host fails; the decoded byte is checked like
        // any other, so "%25" fails as "%" and "EX%41.com" gives "exa.com".
        if (c == '%') {
            if (i + 2 >= input.size() || hexValue(input[i + 1]) < 0 || hexValue(input[i + 2]) < 0) {
                return false;
            }
            c = static_cast<unsigned char>(hexValue(input[i + 1]) * 16 + hexValue(input[i + 2]));
            i += 2;
        }
        // Bytes above 0x7F are copied unchanged for domainToAscii to handle.
        if (c >= 0x80) {
            nonAscii = true;
            out.push_back(static_cast<char>(c));
        } else if (c == ' ' || c == '*') {
            appendPercentEncoded(out, c);
        } else if (c < 0x20 || c == 0x7F || c == '%' || c == ':' || c == '[' || c == ']' ||
                   isForbiddenHostByte(c)) {
            return false;
        } else {
            out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a')
                                               : static_cast<char>(c));
        }
    }
    return true;
}

// In a whole address the browser checks the characters of an opaque host
// one UTF-16 unit at a time against a table of bytes, so a character whose
// unit (the first of a pair beyond U+FFFF) ends in the byte of a forbidden
// host character fails the host: U+200D, U+0100, U+D55C. (A reference's host
// is checked as UTF-8, where no such byte occurs.) `text` begins with a byte above 0x7F;
// the length of its UTF-8 sequence goes to `length` (1 when invalid, and
// then nothing fails).
bool failsOpaqueHost(std::string_view text, std::size_t& length) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    // The lead byte alone fixes the length: from 0xC0 two bytes, from 0xE0 three, from 0xF0 four;
    // a continuation byte as lead gives 0.
    std::size_t need = s[0] >= 0xF0 ? 4 : s[0] >= 0xE0 ? 3 : s[0] >= 0xC0 ? 2 : 0;
    length = 1;
    if (need == 0 || need > text.size()) return false;
    // 0x7F >> need keeps the lead's payload bits: 0x1F, 0x0F or 0x07. Example: é as C3 A9 gives
    // 0x03 << 6 | 0x29 = 0xE9.
    char32_t c = s[0] & (0x7F >> need);
    for (std::size_t k = 1; k < need; ++k) {
        if ((s[k] & 0xC0) != 0x80) return false;
        c = (c << 6) | (s[k] & 0x3F);
    }
    length = need;
    // Beyond U+FFFF the high surrogate's low byte is taken: U+1F600 gives 0xD83D, whose low byte
    // 0x3D, "=", is allowed.
    const char32_t unit = c < 0x10000 ? c : 0xD800 + ((c - 0x10000) >> 10);
    return isForbiddenHostByte(static_cast<unsigned char>(unit & 0xFF));
}

// One part of an IPv4 address: decimal, octal after "0", hexadecimal after
// "0x". Values past 2^32 are held as 2^32 + 1.
bool parseIpv4Number(std::string_view input, std::uint64_t& value) {
    if (input.empty()) return false;
    unsigned radix = 10;
    // A lone "0" stays decimal; "0x" with no digits after it reads as 0.
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    value = 0;
    for (char c : input) {
        const int digit = radix == 16 ? hexValue(c) : (isDigit(c) ? c - '0' : -1);
        // Octal digits are read as decimal ones, so 8 and 9 fail here.
        if (digit < 0 || static_cast<unsigned>(digit) >= radix) return false;
        value = value * radix + static_cast<unsigned>(digit);
        // Clamping keeps value from overflowing over long inputs while staying above every limit
        // parseIpv4 accepts.
        if (value > (std::uint64_t{1} << 32)) value = (std::uint64_t{1} << 32) + 1;
    }
    return true;
}

// The parts of a dotted host, a final empty part left out.
template <typename Each>
std::size_t forEachPart(std::string_view input, Each each) {
    // Only one trailing dot is dropped, so "1.2.." still ends in an empty part. Returns the number
    // of parts, or 0 once each refuses one; an empty input yields one empty part.
    if (!input.empty() && input.back() == '.') input.remove_suffix(1);
    std::size_t count = 0;
    for (std::size_t begin = 0;;) {
        const std::size_t dot = input.find('.', begin);
        ++count;
        if (!each(input.substr(begin, dot == std::string_view::npos ? dot : dot - begin))) {
            return 0;
        }
        if (dot == std::string_view::npos) return count;
        begin = dot + 1;
    }
}

}  // namespace

bool endsInNumber(std::string_view domain) {
    // One trailing dot is ignored, but "." alone is no number. "a.0x1F" counts, and so does "a.09"
    // for being all digits, though parseIpv4 will then refuse it.
    if (!domain.empty() && domain.back() == '.') {
        if (domain.size() == 1) return false;
        domain.remove_suffix(1);
    }
    const std::size_t dot = domain.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
    if (last.empty()) return false;
    bool digits = true;
    for (char c : last) digits = digits && isDigit(c);
    std::uint64_t value = 0;
    return digits || parseIpv4Number(last, value);
}

bool parseIpv4(std::string_view input, std::uint32_t& address) {
    std::uint64_t numbers[4] = {};
    std::size_t count = 0;
    const bool parsed = forEachPart(input, [&](std::string_view part) {
                            // A fifth part makes the callback refuse, which forEachPart reports as
                            // 0.
                            if (count == 4) return false;
                            return parseIpv4Number(part, numbers[count++]);
                        }) != 0;
    if (!parsed) return false;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (numbers[i] > 255) return false;
    }
    // The last part fills the remaining bytes, so it must be below 2^(8·(5−count)): 2^32 for one
    // part, 256 for four. Example: "1.2.3" gives 3 + (1 << 24) + (2 << 16) = 0x01020003, written
    // 1.2.0.3.
    if (numbers[count - 1] >= (std::uint64_t{1} << (8 * (5 - count)))) return false;
    std::uint64_t value = numbers[count - 1];
    for (std::size_t i = 0; i + 1 < count; ++i) value += numbers[i] << (8 * (3 - i));
    address = static_cast<std::uint32_t>(value);
    return true;
}

void appendIpv4(std::string& out, std::uint32_t address) {
    // Most significant byte first.
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 255);
        if (shift != 0) out.push_back('.');
    }
}

bool parseIpv6(std::string_view input, Ipv6Address& address) {
    address.fill(0);
    std::size_t piece = 0;
    // The piece index where "::" stands, or -1. It is taken after piece is raised, so "::" claims
    // at least one zero piece and eight pieces with "::" fail at the piece == 8 check.
    std::ptrdiff_t compress = -1;
    std::size_t p = 0;
    const std::size_t n = input.size();
    auto at = [&](std::size_t i) { return i < n ? input[i] : '\0'; };
    if (at(p) == ':') {
        if (at(p + 1) != ':') return false;
        p += 2;
        compress = static_cast<std::ptrdiff_t>(++piece);
    }
    while (p < n) {
        if (piece == 8) return false;
        if (input[p] == ':') {
            if (compress >= 0) return false;
            ++p;
            compress = static_cast<std::ptrdiff_t>(++piece);
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        // At most four hex digits make a piece; a fifth is neither ":" nor the end and fails
        // below.
        while (length < 4 && p < n && hexValue(input[p]) >= 0) {
            value = value * 16 + static_cast<unsigned>(hexValue(input[p]));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            if (length == 0) return false;
            p -= length;
            if (piece > 6) return false;
            int numbersSeen = 0;
            while (p < n) {
                int part = -1;
                if (numbersSeen > 0) {
                    if (input[p] == '.' && numbersSeen < 4) {
                        ++p;
                    } else {
                        return false;
                    }
                }
                if (!isDigit(at(p))) return false;
                while (isDigit(at(p))) {
                    const int digit = input[p] - '0';
                    // A part that begins with 0 may have no more digits, so "01" fails.
                    if (part == -1) {
                        part = digit;
                    } else if (part == 0) {
                        return false;
                    } else {
                        part = part * 10 + digit;
                    }
                    if (part > 255) return false;
                    ++p;
                }
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + part);
                ++numbersSeen;
                // Each two numbers fill one 16-bit piece, high byte first.
                if (numbersSeen == 2 || numbersSeen == 4) ++piece;
            }
            if (numbersSeen != 4) return false;
            break;
        }
        // A ":" after a piece must be followed by more input; a single trailing ":" fails.
        if (at(p) == ':') {
            ++p;
            if (p == n) return false;
        } else if (p < n) {
            return false;
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    if (compress >= 0) {
        // The pieces after compress move to the end, last first, leaving zeros behind. Example:
        // "1::2" has compress 2 and the 2 in piece 2; one swap puts it in piece 7.
        std::size_t swaps = piece - static_cast<std::size_t>(compress);
        for (std::size_t i = 7; i != 0 && swaps > 0; --i, --swaps) {
            std::swap(address[i], address[static_cast<std::size_t>(compress) + swaps - 1]);
        }
    } else if (piece != 8) {
        return false;
    }
    return true;
}

void appendIpv6(std::string& out, const Ipv6Address& address) {
    // The first longest run of two or more zero pieces becomes "::".
    std::size_t compress = 8;
    // Starting at 1 keeps a lone zero piece written as "0"; the strict > keeps the first of equal
    // runs.
    std::size_t longest = 1;
    for (std::size_t i = 0; i < 8;) {
        std::size_t end = i;
        while (end < 8 && address[end] == 0) ++end;
        if (end - i > longest) {
            longest = end - i;
            compress = i;
        }
        i = end == i ? i + 1 : end;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < 8; ++i) {
        if (i == compress) {
            // After index 0 the previous piece already wrote its ":", so one more makes "::".
            // Example: 1 then seven zeros gives "1:", then ":", ending as "1::".
            out += i == 0 ? "::" : ":";
            i += longest - 1;
            continue;
        }
        const unsigned piece = address[i];
        bool digits = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned digit = (piece >> shift) & 15;
            // Leading zero digits are skipped but the last digit always prints: 0 gives "0",
            // 0x0DB8 gives "db8".
            if (digit != 0 || digits || shift == 0) {
                out.push_back(kHex[digit]);
                digits = true;
            }
        }
        if (i != 7) out.push_back(':');
    }
}

bool parseHost(std::string_view input, bool special, bool wholeAddress, std::string& out,
               HostKind& kind) {
    out.clear();
    // A bracketed host must parse fully as IPv6 and is written back in its shortest form inside
    // brackets.
    if (!input.empty() && input.front() == '[') {
        Ipv6Address address;
        if (input.size() < 2 || input.back() != ']' ||
            !parseIpv6(input.substr(1, input.size() - 2), address)) {
            return false;
        }
        out.push_back('[');
        appendIpv6(out, address);
        out.push_back(']');
        kind = HostKind::Ipv6;
        return true;
    }
    if (!special) {
        // For a non-special address only forbidden ASCII bytes fail; a non-ASCII character fails
        // only through failsOpaqueHost in a whole address, and its remaining bytes are skipped.
        for (std::size_t i = 0; i < input.size(); ++i) {
            const auto c = static_cast<unsigned char>(input[i]);
            if (c < 0x80) {
                if (isForbiddenHostByte(c)) return false;
                continue;
            }
            std::size_t length = 1;
            if (failsOpaqueHost(input.substr(i), length) && wholeAddress) return false;
            i += length - 1;
        }
        // Controls and bytes above "~" are percent-encoded; an empty input is an Empty host, not a
        // failure.
        appendEncoded(out, input, kC0ControlSet);
        kind = out.empty() ? HostKind::Empty : HostKind::Opaque;
        return true;
    }

    // The browser's order: one pass decodes, lower-cases and checks the
    // text; a host with non-ASCII characters then goes through UTS #46 and
    // its result through the same pass again.
    bool nonAscii = false;
    if (!canonicalHostPass(input, out, nonAscii)) return false;
    if (nonAscii) {
        std::string ascii;
        // The result of domainToAscii must pass the same checks again and be pure ASCII.
        if (!domainToAscii(out, ascii)) return false;
        out.clear();
        if (!canonicalHostPass(ascii, out, nonAscii) || nonAscii) return false;
    }
    // An empty special host fails.
    if (out.empty()) return false;
    // A host whose last label is numeric must be valid IPv4 or it fails: "a.1" is refused rather
    // than kept as a domain.
    if (endsInNumber(out)) {
        std::uint32_t address = 0;
        if (!parseIpv4(out, address)) return false;
        out.clear();
        appendIpv4(out, address);
        kind = HostKind::Ipv4;
        return true;
    }
    kind = HostKind::Domain;
    return true;
}

}  // namespace vlmk::url::detail
