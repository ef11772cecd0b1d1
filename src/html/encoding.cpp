/*
 * Works out a document's encoding incrementally from blocks of its bytes, in the order the header
 * gives. feed holds the first bytes in start_ until the byte-order mark and the XML declaration
 * are settled, passes every block to the <meta> prescan, and checks the bytes for UTF-8 validity
 * for the final guess while no <meta> has decided. Every path that settles the encoding goes
 * through decide, which fixes result_ and frees the held bytes and the prescan; after that feed,
 * scan and finish do nothing. finish forces a decision from what was seen, and detectEncoding
 * wraps one feed and one finish.
 */
#include "html/encoding.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "html/meta_prescan.h"
#include "unicode/utf8.h"

namespace vlmk::html {
namespace {

// One row of the label table: a lowercase label and the encoding it names; encodingForLabel
// compares a trimmed, lowered label with it exactly.
struct Label {
    std::string_view label;
    Encoding encoding;
};

// The Encoding Standard's labels, by encoding in the Standard's order.
constexpr Label kLabels[] = {
    {"unicode-1-1-utf-8", Encoding::Utf8},
    {"unicode11utf8", Encoding::Utf8},
    {"unicode20utf8", Encoding::Utf8},
    {"utf-8", Encoding::Utf8},
    {"utf8", Encoding::Utf8},
    {"x-unicode20utf8", Encoding::Utf8},
    {"866", Encoding::Ibm866},
    {"cp866", Encoding::Ibm866},
    {"csibm866", Encoding::Ibm866},
    {"ibm866", Encoding::Ibm866},
    {"csisolatin2", Encoding::Iso8859_2},
    {"iso-8859-2", Encoding::Iso8859_2},
    {"iso-ir-101", Encoding::Iso8859_2},
    {"iso8859-2", Encoding::Iso8859_2},
    {"iso88592", Encoding::Iso8859_2},
    {"iso_8859-2", Encoding::Iso8859_2},
    {"iso_8859-2:1987", Encoding::Iso8859_2},
    {"l2", Encoding::Iso8859_2},
    {"latin2", Encoding::Iso8859_2},
    {"csisolatin3", Encoding::Iso8859_3},
    {"iso-8859-3", Encoding::Iso8859_3},
    {"iso-ir-109", Encoding::Iso8859_3},
    {"iso8859-3", Encoding::Iso8859_3},
    {"iso88593", Encoding::Iso8859_3},
    {"iso_8859-3", Encoding::Iso8859_3},
    {"iso_8859-3:1988", Encoding::Iso8859_3},
    {"l3", Encoding::Iso8859_3},
    {"latin3", Encoding::Iso8859_3},
    {"csisolatin4", Encoding::Iso8859_4},
    {"iso-8859-4", Encoding::Iso8859_4},
    {"iso-ir-110", Encoding::Iso8859_4},
    {"iso8859-4", Encoding::Iso8859_4},
    {"iso88594", Encoding::Iso8859_4},
    {"iso_8859-4", Encoding::Iso8859_4},
    {"iso_8859-4:1988", Encoding::Iso8859_4},
    {"l4", Encoding::Iso8859_4},
    {"latin4", Encoding::Iso8859_4},
    {"csisolatincyrillic", Encoding::Iso8859_5},
    {"cyrillic", Encoding::Iso8859_5},
    {"iso-8859-5", Encoding::Iso8859_5},
    {"iso-ir-144", Encoding::Iso8859_5},
    {"iso8859-5", Encoding::Iso8859_5},
    {"iso88595", Encoding::Iso8859_5},
    {"iso_8859-5", Encoding::Iso8859_5},
    {"iso_8859-5:1988", Encoding::Iso8859_5},
    {"arabic", Encoding::Iso8859_6},
    {"asmo-708", Encoding::Iso8859_6},
    {"csiso88596e", Encoding::Iso8859_6},
    {"csiso88596i", Encoding::Iso8859_6},
    {"csisolatinarabic", Encoding::Iso8859_6},
    {"ecma-114", Encoding::Iso8859_6},
    {"iso-8859-6", Encoding::Iso8859_6},
    {"iso-8859-6-e", Encoding::Iso8859_6},
    {"iso-8859-6-i", Encoding::Iso8859_6},
    {"iso-ir-127", Encoding::Iso8859_6},
    {"iso8859-6", Encoding::Iso8859_6},
    {"iso88596", Encoding::Iso8859_6},
    {"iso_8859-6", Encoding::Iso8859_6},
    {"iso_8859-6:1987", Encoding::Iso8859_6},
    {"csisolatingreek", Encoding::Iso8859_7},
    {"ecma-118", Encoding::Iso8859_7},
    {"elot_928", Encoding::Iso8859_7},
    {"greek", Encoding::Iso8859_7},
    {"greek8", Encoding::Iso8859_7},
    {"iso-8859-7", Encoding::Iso8859_7},
    {"iso-ir-126", Encoding::Iso8859_7},
    {"iso8859-7", Encoding::Iso8859_7},
    {"iso88597", Encoding::Iso8859_7},
    {"iso_8859-7", Encoding::Iso8859_7},
    {"iso_8859-7:1987", Encoding::Iso8859_7},
    {"sun_eu_greek", Encoding::Iso8859_7},
    {"csiso88598e", Encoding::Iso8859_8},
    {"csisolatinhebrew", Encoding::Iso8859_8},
    {"hebrew", Encoding::Iso8859_8},
    {"iso-8859-8", Encoding::Iso8859_8},
    {"iso-8859-8-e", Encoding::Iso8859_8},
    {"iso-ir-138", Encoding::Iso8859_8},
    {"iso8859-8", Encoding::Iso8859_8},
    {"iso88598", Encoding::Iso8859_8},
    {"iso_8859-8", Encoding::Iso8859_8},
    {"iso_8859-8:1988", Encoding::Iso8859_8},
    {"visual", Encoding::Iso8859_8},
    {"csiso88598i", Encoding::Iso8859_8I},
    {"iso-8859-8-i", Encoding::Iso8859_8I},
    {"logical", Encoding::Iso8859_8I},
    {"csisolatin6", Encoding::Iso8859_10},
    {"iso-8859-10", Encoding::Iso8859_10},
    {"iso-ir-157", Encoding::Iso8859_10},
    {"iso8859-10", Encoding::Iso8859_10},
    {"iso885910", Encoding::Iso8859_10},
    {"l6", Encoding::Iso8859_10},
    {"latin6", Encoding::Iso8859_10},
    {"iso-8859-13", Encoding::Iso8859_13},
    {"iso8859-13", Encoding::Iso8859_13},
    {"iso885913", Encoding::Iso8859_13},
    {"iso-8859-14", Encoding::Iso8859_14},
    {"iso8859-14", Encoding::Iso8859_14},
    {"iso885914", Encoding::Iso8859_14},
    {"csisolatin9", Encoding::Iso8859_15},
    {"iso-8859-15", Encoding::Iso8859_15},
    {"iso8859-15", Encoding::Iso8859_15},
    {"iso885915", Encoding::Iso8859_15},
    {"iso_8859-15", Encoding::Iso8859_15},
    {"l9", Encoding::Iso8859_15},
    {"iso-8859-16", Encoding::Iso8859_16},
    {"cskoi8r", Encoding::Koi8R},
    {"koi", Encoding::Koi8R},
    {"koi8", Encoding::Koi8R},
    {"koi8-r", Encoding::Koi8R},
    {"koi8_r", Encoding::Koi8R},
    {"koi8-ru", Encoding::Koi8U},
    {"koi8-u", Encoding::Koi8U},
    {"csmacintosh", Encoding::Macintosh},
    {"mac", Encoding::Macintosh},
    {"macintosh", Encoding::Macintosh},
    {"x-mac-roman", Encoding::Macintosh},
    {"dos-874", Encoding::Windows874},
    {"iso-8859-11", Encoding::Windows874},
    {"iso8859-11", Encoding::Windows874},
    {"iso885911", Encoding::Windows874},
    {"tis-620", Encoding::Windows874},
    {"windows-874", Encoding::Windows874},
    {"cp1250", Encoding::Windows1250},
    {"windows-1250", Encoding::Windows1250},
    {"x-cp1250", Encoding::Windows1250},
    {"cp1251", Encoding::Windows1251},
    {"windows-1251", Encoding::Windows1251},
    {"x-cp1251", Encoding::Windows1251},
    {"ansi_x3.4-1968", Encoding::Windows1252},
    {"ascii", Encoding::Windows1252},
    {"cp1252", Encoding::Windows1252},
    {"cp819", Encoding::Windows1252},
    {"csisolatin1", Encoding::Windows1252},
    {"ibm819", Encoding::Windows1252},
    {"iso-8859-1", Encoding::Windows1252},
    {"iso-ir-100", Encoding::Windows1252},
    {"iso8859-1", Encoding::Windows1252},
    {"iso88591", Encoding::Windows1252},
    {"iso_8859-1", Encoding::Windows1252},
    {"iso_8859-1:1987", Encoding::Windows1252},
    {"l1", Encoding::Windows1252},
    {"latin1", Encoding::Windows1252},
    {"us-ascii", Encoding::Windows1252},
    {"windows-1252", Encoding::Windows1252},
    {"x-cp1252", Encoding::Windows1252},
    {"cp1253", Encoding::Windows1253},
    {"windows-1253", Encoding::Windows1253},
    {"x-cp1253", Encoding::Windows1253},
    {"cp1254", Encoding::Windows1254},
    {"csisolatin5", Encoding::Windows1254},
    {"iso-8859-9", Encoding::Windows1254},
    {"iso-ir-148", Encoding::Windows1254},
    {"iso8859-9", Encoding::Windows1254},
    {"iso88599", Encoding::Windows1254},
    {"iso_8859-9", Encoding::Windows1254},
    {"iso_8859-9:1989", Encoding::Windows1254},
    {"l5", Encoding::Windows1254},
    {"latin5", Encoding::Windows1254},
    {"windows-1254", Encoding::Windows1254},
    {"x-cp1254", Encoding::Windows1254},
    {"cp1255", Encoding::Windows1255},
    {"windows-1255", Encoding::Windows1255},
    {"x-cp1255", Encoding::Windows1255},
    {"cp1256", Encoding::Windows1256},
    {"windows-1256", Encoding::Windows1256},
    {"x-cp1256", Encoding::Windows1256},
    {"cp1257", Encoding::Windows1257},
    {"windows-1257", Encoding::Windows1257},
    {"x-cp1257", Encoding::Windows1257},
    {"cp1258", Encoding::Windows1258},
    {"windows-1258", Encoding::Windows1258},
    {"x-cp1258", Encoding::Windows1258},
    {"x-mac-cyrillic", Encoding::XMacCyrillic},
    {"x-mac-ukrainian", Encoding::XMacCyrillic},
    {"chinese", Encoding::Gbk},
    {"csgb2312", Encoding::Gbk},
    {"csiso58gb231280", Encoding::Gbk},
    {"gb2312", Encoding::Gbk},
    {"gb_2312", Encoding::Gbk},
    {"gb_2312-80", Encoding::Gbk},
    {"gbk", Encoding::Gbk},
    {"iso-ir-58", Encoding::Gbk},
    {"x-gbk", Encoding::Gbk},
    {"gb18030", Encoding::Gb18030},
    {"big5", Encoding::Big5},
    {"big5-hkscs", Encoding::Big5},
    {"cn-big5", Encoding::Big5},
    {"csbig5", Encoding::Big5},
    {"x-x-big5", Encoding::Big5},
    {"cseucpkdfmtjapanese", Encoding::EucJp},
    {"euc-jp", Encoding::EucJp},
    {"x-euc-jp", Encoding::EucJp},
    {"csiso2022jp", Encoding::Iso2022Jp},
    {"iso-2022-jp", Encoding::Iso2022Jp},
    {"csshiftjis", Encoding::ShiftJis},
    {"ms932", Encoding::ShiftJis},
    {"ms_kanji", Encoding::ShiftJis},
    {"shift-jis", Encoding::ShiftJis},
    {"shift_jis", Encoding::ShiftJis},
    {"sjis", Encoding::ShiftJis},
    {"windows-31j", Encoding::ShiftJis},
    {"x-sjis", Encoding::ShiftJis},
    {"cseuckr", Encoding::EucKr},
    {"csksc56011987", Encoding::EucKr},
    {"euc-kr", Encoding::EucKr},
    {"iso-ir-149", Encoding::EucKr},
    {"korean", Encoding::EucKr},
    {"ks_c_5601-1987", Encoding::EucKr},
    {"ks_c_5601-1989", Encoding::EucKr},
    {"ksc5601", Encoding::EucKr},
    {"ksc_5601", Encoding::EucKr},
    {"windows-949", Encoding::EucKr},
    {"csiso2022kr", Encoding::Replacement},
    {"hz-gb-2312", Encoding::Replacement},
    {"iso-2022-cn", Encoding::Replacement},
    {"iso-2022-cn-ext", Encoding::Replacement},
    {"iso-2022-kr", Encoding::Replacement},
    {"replacement", Encoding::Replacement},
    {"unicodefffe", Encoding::Utf16Be},
    {"utf-16be", Encoding::Utf16Be},
    {"csunicode", Encoding::Utf16Le},
    {"iso-10646-ucs-2", Encoding::Utf16Le},
    {"ucs-2", Encoding::Utf16Le},
    {"unicode", Encoding::Utf16Le},
    {"unicodefeff", Encoding::Utf16Le},
    {"utf-16", Encoding::Utf16Le},
    {"utf-16le", Encoding::Utf16Le},
    {"x-user-defined", Encoding::XUserDefined},
};

// Indexed by the Encoding value, so this list must follow the enum's order; encodingName reads it
// without a range check.
constexpr std::string_view kNames[] = {
    "UTF-8",        "IBM866",       "ISO-8859-2",   "ISO-8859-3",     "ISO-8859-4",
    "ISO-8859-5",   "ISO-8859-6",   "ISO-8859-7",   "ISO-8859-8",     "ISO-8859-8-I",
    "ISO-8859-10",  "ISO-8859-13",  "ISO-8859-14",  "ISO-8859-15",    "ISO-8859-16",
    "KOI8-R",       "KOI8-U",       "macintosh",    "windows-874",    "windows-1250",
    "windows-1251", "windows-1252", "windows-1253", "windows-1254",   "windows-1255",
    "windows-1256", "windows-1257", "windows-1258", "x-mac-cyrillic", "GBK",
    "gb18030",      "Big5",         "EUC-JP",       "ISO-2022-JP",    "Shift_JIS",
    "EUC-KR",       "replacement",  "UTF-16BE",     "UTF-16LE",       "x-user-defined",
};
// Fails the build when a value is added to or removed from Encoding without a matching name.
static_assert(std::size(kNames) == static_cast<std::size_t>(Encoding::XUserDefined) + 1);

// The five ASCII white space bytes trimmed around a label; vertical tab is not among them.
bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// HTTP's optional white space, skipped around Content-Type parameters.
bool isHttpSpace(char c) { return c == ' ' || c == '\t'; }

// True when `prefix` begins `text`; substr clamps, so a shorter text simply compares unequal. With
// the arguments swapped it asks whether `text` is itself a prefix of `prefix`, as
// lookAtByteOrderMark does.
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The encoding of an XML declaration's encoding="..." as the browser finds
// it in `declaration` (the document up to the declaration's ">"): the
// first "encoding", "=", a quoted label; bytes up to a space, and any
// byte from 0x80, may stand around the "=".
std::optional<Encoding> xmlDeclarationEncoding(std::string_view declaration) {
    const std::size_t length = declaration.size();
    // Casting to signed char makes bytes from 0x80 negative, so they count as blank along with the
    // controls and the space.
    auto blank = [&](std::size_t i) { return static_cast<signed char>(declaration[i]) <= ' '; };
    // Only the first "encoding" is tried: when blanks and "=" do not follow it, the result is
    // nothing, whatever comes later.
    std::size_t pos = declaration.find("encoding");
    if (pos == std::string_view::npos) return std::nullopt;
    // Step past the eight letters of "encoding".
    pos += 8;
    while (pos < length && blank(pos)) ++pos;
    if (pos >= length || declaration[pos] != '=') return std::nullopt;
    ++pos;
    while (pos < length && blank(pos)) ++pos;
    if (pos >= length) return std::nullopt;
    // Example: for `encoding = 'koi8-r'` the blanks are skipped to the quote ', and the label runs
    // to the next ', giving "koi8-r".
    const char quote = declaration[pos];
    if (quote != '"' && quote != '\'') return std::nullopt;
    ++pos;
    // An unclosed quote gives nothing; encodingForLabel then trims and looks up the label, and may
    // give nothing too.
    const std::size_t end = declaration.find(quote, pos);
    if (end == std::string_view::npos) return std::nullopt;
    return encodingForLabel(declaration.substr(pos, end - pos));
}

// What a label found in the document itself means: a document that could
// be read as ASCII to find it is not UTF-16.
Encoding byteBased(Encoding encoding) {
    return encoding == Encoding::Utf16Be || encoding == Encoding::Utf16Le ? Encoding::Utf8
                                                                          : encoding;
}

}  // namespace

std::string_view encodingName(Encoding encoding) {
    // Relies on kNames following the enum; the static_assert above keeps their sizes equal.
    return kNames[static_cast<std::size_t>(encoding)];
}

std::optional<Encoding> encodingForLabel(std::string_view label) {
    while (!label.empty() && isAsciiSpace(label.front())) label.remove_prefix(1);
    while (!label.empty() && isAsciiSpace(label.back())) label.remove_suffix(1);
    // Every label in kLabels fits in 24 bytes, so an empty or longer label after trimming matches
    // nothing; key carries its own length, so the buffer needs no terminator.
    std::array<char, 24> lower{};
    if (label.empty() || label.size() > lower.size()) return std::nullopt;
    for (std::size_t i = 0; i < label.size(); ++i) {
        const char c = label[i];
        // Only A-Z are lowered; any other byte, including those from 0x80, stays as it is.
        // Example: " UTF8 " trims to "UTF8", lowers to "utf8" and finds Utf8.
        lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c;
    }
    const std::string_view key(lower.data(), label.size());
    // A linear search; the first row whose label is equal decides.
    for (const Label& entry : kLabels) {
        if (entry.label == key) return entry.encoding;
    }
    return std::nullopt;
}

std::optional<std::string> charsetOfContentType(std::string_view contentType) {
    // The type: from the first non-blank to a blank, ";" or "(".
    std::size_t typeStart = 0;
    while (typeStart < contentType.size() && isHttpSpace(contentType[typeStart])) ++typeStart;
    // The type ends at the first blank, ";" or "(" after it: in "text/html; charset=x" it is
    // "text/html".
    std::size_t typeEnd = contentType.find_first_of(" \t;(", typeStart);
    if (typeEnd == std::string_view::npos) typeEnd = contentType.size();
    // A type without "/" (such as "html") means no charset, whatever parameters follow.
    if (contentType.substr(typeStart, typeEnd - typeStart).find('/') == std::string_view::npos) {
        return std::nullopt;
    }
    // Parameters begin at the first ";" after the type; when there is none, find gives npos and
    // the loop test fails at once.
    std::size_t offset = contentType.find(';', typeEnd);
    while (offset < contentType.size()) {
        ++offset;  // the ";"
        while (offset < contentType.size() && isHttpSpace(contentType[offset])) ++offset;
        const std::size_t nameStart = offset;
        // The name runs to the next ";" or "="; with neither left, the rest is a bare name and the
        // search ends.
        offset = contentType.find_first_of(";=", offset);
        if (offset == std::string_view::npos) break;
        // offset stays on that ";", which the next pass steps over.
        if (contentType[offset] == ';') continue;  // a name without a value
        // The name's end is not trimmed, so "charset =x" has the eight-byte name "charset " and
        // does not count.
        const std::string_view name = contentType.substr(nameStart, offset - nameStart);
        ++offset;  // the "="
        while (offset < contentType.size() && isHttpSpace(contentType[offset])) ++offset;
        // An "=" followed only by blanks or by ";" gives an empty value, which is skipped as if
        // absent, so a later charset parameter can still count.
        if (offset >= contentType.size() || contentType[offset] == ';') continue;
        std::string value;
        // Unquoted: the value runs to the next ";", with trailing blanks dropped.
        if (contentType[offset] != '"') {
            const std::size_t valueStart = offset;
            offset = contentType.find(';', offset);
            std::size_t valueEnd = offset == std::string_view::npos ? contentType.size() : offset;
            while (valueEnd > valueStart && isHttpSpace(contentType[valueEnd - 1])) --valueEnd;
            value = contentType.substr(valueStart, valueEnd - valueStart);
        } else {
            // Quoted: step over the opening quote, then copy up to the closing one, a backslash
            // passing the byte after it through as it is; `"k\"o"` gives k"o, and an unclosed
            // quote takes the rest of the header.
            ++offset;
            while (offset < contentType.size() && contentType[offset] != '"') {
                if (contentType[offset] == '\\' && offset + 1 < contentType.size()) ++offset;
                value.push_back(contentType[offset++]);
            }
            // Bytes between the closing quote and the next ";" are ignored.
            offset = contentType.find(';', offset);
        }
        // Compares the name with "charset" ignoring case: OR-ing 0x20 folds a capital onto its
        // lowercase letter, and only 'C' and 'c' fold onto 'c', so "CharSet" matches.
        if (name.size() == 7) {
            bool charset = true;
            for (std::size_t i = 0; i < 7; ++i) {
                if ((name[i] | 0x20) != "charset"[i]) charset = false;
            }
            // The first charset parameter is returned even when it names no encoding; later ones
            // are never looked at.
            if (charset) return value;
        }
    }
    return std::nullopt;
}

// Wraps the prescan so that the header needs only a forward declaration and decide can free it.
struct EncodingDetector::Scan {
    detail::MetaPrescan prescan;
};

// A charset that names no encoding leaves contentTypeEncoding_ empty, so the header then plays no
// part.
EncodingDetector::EncodingDetector(std::string_view contentType, std::size_t scanLimit)
    : scanLimit_(scanLimit), scan_(std::make_unique<Scan>()) {
    if (const std::optional<std::string> charset = charsetOfContentType(contentType)) {
        contentTypeEncoding_ = encodingForLabel(*charset);
    }
}

EncodingDetector::~EncodingDetector() = default;

// The only place a result is set. scan_ is null from here on; scan checks decided_ before it
// touches scan_, and feed and finish return at once.
void EncodingDetector::decide(Encoding encoding, EncodingSource source,
                              std::uint8_t byteOrderMarkLength) {
    decided_ = true;
    result_ = {encoding, source, byteOrderMarkLength};
    scan_.reset();
    start_.clear();
    start_.shrink_to_fit();
}

// Called when no <meta> has decided: an XML declaration's encoding comes first, else the UTF-8
// guess.
void EncodingDetector::decideWithoutMeta() {
    if (xmlEncoding_) {
        decide(*xmlEncoding_, EncodingSource::XmlDeclaration);
    } else {
        // A UTF-8 sequence that the document's end cuts is no character.
        const bool invalid = invalidUtf8_ || (complete_ && !utf8Tail_.empty());
        // complete_ is set only by finish and detectEncoding; when the scan limit or the prescan's
        // end decides mid-stream, a sequence cut at the end of what was seen is not counted as
        // invalid.
        decide(invalid ? Encoding::Windows1252 : Encoding::Utf8, EncodingSource::Guess);
    }
}

// Returns false only when complete is false and start_ is empty, EF, EF BB, FE or FF. Otherwise it
// settles the mark and decides on a mark or, failing one, on the Content-Type encoding if there is
// one.
bool EncodingDetector::lookAtByteOrderMark(bool complete) {
    const std::string_view start = start_;
    // The marks are tried before the header's charset, so a mark wins over the header.
    if (startsWith(start, "\xEF\xBB\xBF")) {
        decide(Encoding::Utf8, EncodingSource::ByteOrderMark, 3);
    } else if (startsWith(start, "\xFE\xFF")) {
        decide(Encoding::Utf16Be, EncodingSource::ByteOrderMark, 2);
    } else if (startsWith(start, "\xFF\xFE")) {
        decide(Encoding::Utf16Le, EncodingSource::ByteOrderMark, 2);
    } else if (!complete && (startsWith("\xEF\xBB", start) || start == "\xFE" || start == "\xFF")) {
        return false;  // the mark may still come
    } else if (contentTypeEncoding_) {
        decide(*contentTypeEncoding_, EncodingSource::ContentType);
    }
    // With no mark and no usable header the detector stays undecided and moves on to the XML
    // declaration and the <meta> scan.
    byteOrderMarkDone_ = true;
    return true;
}

// newBytes counts the bytes at the end of start_ added since the last call, so the search for ">"
// covers only bytes not already searched.
void EncodingDetector::lookAtXmlDeclaration(std::size_t newBytes, bool complete) {
    const std::string_view start = start_;
    // The browser looks only once it has eight bytes.
    if (start.size() < 8) {
        xmlDone_ = complete;
        return;
    }
    if (startsWith(start, "<?xml")) {
        // Example: start_ grew from 20 to 30 bytes with newBytes 10, so the search begins at 20;
        // from finish newBytes is 0 and nothing is searched.
        const std::size_t from = start.size() - std::min(newBytes, start.size());
        const std::size_t end = start.find('>', from);
        if (end != std::string_view::npos) {
            if (std::optional<Encoding> encoding = xmlDeclarationEncoding(start.substr(0, end))) {
                // A declaration naming UTF-16 is read as UTF-8. The encoding is only kept for
                // decideWithoutMeta, so a <meta> the prescan finds still takes precedence.
                xmlEncoding_ = byteBased(*encoding);
            }
            xmlDone_ = true;
        } else {
            // No ">" yet: keep holding bytes unless the document has ended.
            xmlDone_ = complete;
        }
        return;
    }
    // An XML declaration in UTF-16 without a byte-order mark.
    if (startsWith(start, std::string_view("<\0?\0x\0", 6))) {
        // Unlike an ASCII declaration, these decide at once.
        decide(Encoding::Utf16Le, EncodingSource::XmlDeclaration);
    } else if (startsWith(start, std::string_view("\0<\0?\0x", 6))) {
        decide(Encoding::Utf16Be, EncodingSource::XmlDeclaration);
    }
    // Any other start of eight or more bytes has no declaration to wait for.
    xmlDone_ = true;
}

// Checks the bytes across block boundaries, with utf8Tail_ carrying a sequence cut at one block's
// end into the next. Utf8SequenceLength's result is read as 0 for invalid, negative for a sequence
// cut short by the end of the bytes, positive for its length. Once invalidUtf8_ is set, scan calls
// this no more.
void EncodingDetector::checkUtf8(std::string_view block) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(block.data());
    const std::size_t size = block.size();
    std::size_t i = 0;
    // First complete the carried sequence one byte at a time; once it has a length, the rest of
    // the block is checked from i.
    while (!utf8Tail_.empty() && i < size) {
        utf8Tail_.push_back(static_cast<char>(bytes[i++]));
        const int length = Utf8SequenceLength(
            reinterpret_cast<const unsigned char*>(utf8Tail_.data()), utf8Tail_.size());
        if (length == 0) {
            invalidUtf8_ = true;
            return;
        }
        // A negative length keeps the tail growing; if the block ends first, the tail carries on
        // into the next block.
        if (length > 0) utf8Tail_.clear();
    }
    while (i < size) {
        // Skip eight ASCII bytes at a time: the mask tests each byte's top bit, and memcpy reads
        // the word with no alignment requirement.
        while (i + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            if ((word & 0x8080808080808080ull) != 0) break;
            i += 8;
        }
        if (i == size) break;
        const int length = Utf8SequenceLength(bytes + i, size - i);
        if (length == 0) {
            invalidUtf8_ = true;
            return;
        }
        if (length < 0) {
            // Only a block's last sequence can be cut, so the tail is the bytes from i to the
            // block's end.
            utf8Tail_.assign(block.substr(i));
            return;
        }
        i += static_cast<std::size_t>(length);
    }
}

void EncodingDetector::scan(std::string_view bytes) {
    // Empty input is ignored, so the prescan is never fed nothing; feed relies on this when it
    // scans the held bytes and none were held.
    if (decided_ || bytes.empty()) return;
    const detail::MetaPrescan::Result result = scan_->prescan.feed(bytes);
    if (result == detail::MetaPrescan::Result::Found) {
        // UTF-16 becomes UTF-8 and x-user-defined becomes windows-1252, as the header gives for a
        // <meta>.
        Encoding encoding = byteBased(scan_->prescan.encoding());
        if (encoding == Encoding::XUserDefined) encoding = Encoding::Windows1252;
        decide(encoding, EncodingSource::Meta);
        return;
    }
    // The guess needs every byte seen; a <meta> that decides spares it.
    if (!invalidUtf8_) checkUtf8(bytes);
    // Over: the prescan has given up, so the XML declaration or the guess decides now.
    if (result == detail::MetaPrescan::Result::Over) decideWithoutMeta();
}

// Each block: hold the start bytes the mark and the declaration need, settle the mark (then scan
// the bytes held while it was pending), look at the declaration, scan the block, and stop at the
// scan limit.
bool EncodingDetector::feed(std::string_view block) {
    if (decided_) return true;
    // While the mark was pending, every earlier byte was held in start_ and none was scanned, so
    // start_'s first `before` bytes are exactly those the scan has not seen.
    const std::size_t before = seen_;
    seen_ += block.size();
    std::size_t held = 0;
    if (!byteOrderMarkDone_ || !xmlDone_) {
        // By default the whole block is held; it is cut down below once the start passes eight
        // bytes.
        held = block.size();
        // Past its eighth byte, the start matters only when it may be an
        // XML declaration (a byte-order mark is shorter).
        if (start_.size() + block.size() > 8) {
            // Example: start_ holds 5 bytes and a 100-byte block arrives, so first is 3 and eight
            // is those 5 bytes plus 3 more; unless that begins "<?xml", only the 3 are held.
            const std::size_t first = start_.size() < 8 ? 8 - start_.size() : 0;
            std::string eight = start_.substr(0, 8);
            eight.append(block.substr(0, first));
            if (!startsWith(eight, "<?xml")) held = first;
        }
        start_.append(block.substr(0, held));
    }
    if (!byteOrderMarkDone_) {
        // The mark may still come: return without scanning, since the block stays in start_ and is
        // scanned once the mark is settled.
        if (!lookAtByteOrderMark(false)) return false;
        // A mark or the header decided, before the prescan saw any byte.
        if (decided_) return true;
        // The bytes held while the mark could still come (all of them).
        scan(std::string_view(start_).substr(0, before));
    }
    // held is what this block added to start_, the part not yet searched for ">".
    if (!xmlDone_) lookAtXmlDeclaration(held, false);
    scan(block);
    // Past the scan limit the detector stops waiting for a <meta>; seen_ counts every byte given,
    // held or not.
    if (!decided_ && seen_ >= scanLimit_) decideWithoutMeta();
    return decided_;
}

// Returns the result at once when decided; otherwise settles each step, in feed's order, as if no
// more bytes will come.
const DetectedEncoding& EncodingDetector::finish() {
    if (decided_) return result_;
    complete_ = true;
    if (!byteOrderMarkDone_) {
        lookAtByteOrderMark(true);
        if (decided_) return result_;
        // start_ holds every byte seen (at most two, or the mark would have been settled), none of
        // them scanned yet.
        scan(start_);
    }
    if (!xmlDone_) lookAtXmlDeclaration(0, true);
    if (decided_) return result_;
    // The prescan found no <meta> in what was seen.
    decideWithoutMeta();
    return result_;
}

DetectedEncoding detectEncoding(std::string_view document, std::string_view contentType) {
    EncodingDetector detector(contentType);
    // Set before feeding, through friendship, so a UTF-8 sequence cut at the document's end counts
    // as invalid even when feed itself decides on the whole document as one block.
    detector.complete_ = true;
    if (!detector.feed(document)) detector.finish();
    return detector.result();
}

}  // namespace vlmk::html
