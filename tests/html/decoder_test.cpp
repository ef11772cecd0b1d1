/*
 * Checks the html Decoder, which turns bytes in a named encoding into UTF-8 text, and the query
 * encoders paired with each encoding. Table rows of hex bytes and expected code points go through
 * decodeInBlocks. It feeds a Decoder one block at a time and then calls finish. codePoints turns
 * the UTF-8 result back into code points so the rows can be compared. The same rows, plus seeded
 * random bytes, check that the place where blocks end never changes the text, and reset lets one
 * Decoder serve several inputs. The query tests run url::Parser with queryEncodingFor, and a round
 * trip checks that what each encoder writes decodes back through the Decoder.
 */
#include "html/decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/text.h"
#include "html/attribute_value.h"
#include "html/encoding.h"
#include "unicode/utf8.h"
#include "url/url.h"

namespace vlmk::html {
namespace {

// Turns each pair of hex digits into one byte, so "80e9" gives the bytes 0x80 and 0xE9. An odd
// trailing digit is ignored, because the loop needs both digits of a pair.
std::string fromHex(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

// The code points of UTF-8 text (the decoder's output is always valid).
std::vector<char32_t> codePoints(std::string_view text) {
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte alone sets the length: below 0x80 one byte, below 0xE0 two, below 0xF0
        // three, and four otherwise. Trail bytes are not checked, which works only because the
        // input is the decoder's own valid output.
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The mask shifts right with the length, so the lead keeps 5, 4 or 3 bits for two, three
        // or four bytes. For "\xC3\xA9" the length is 2, so c = 0xC3 & 0x1F = 0x03, and the trail
        // step gives (0x03 << 6) | (0xA9 & 0x3F) = 0xE9.
        char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (int k = 1; k < length; ++k) c = (c << 6) | (text[i + k] & 0x3F);
        points.push_back(c);
        i += static_cast<std::size_t>(length);
    }
    return points;
}

// An unknown label records a test failure but still returns UTF-8, so the remaining rows keep
// running and report their own results.
Encoding named(std::string_view label) {
    const std::optional<Encoding> encoding = encodingForLabel(label);
    if (!encoding) ADD_FAILURE() << "no encoding " << label;
    return encoding.value_or(Encoding::Utf8);
}

// The text of `bytes` given in blocks that end at `cuts`.
std::string decodeInBlocks(Decoder& decoder, std::string_view bytes,
                           const std::vector<std::size_t>& cuts) {
    std::string text;
    std::size_t at = 0;
    // Cuts must rise and stay within bytes, since each block runs from the previous cut to this
    // one. Cuts {2} on five bytes give the blocks [0,2) and [2,5), and empty cuts give one block
    // of everything.
    for (std::size_t cut : cuts) {
        decoder.decode(bytes.substr(at, cut - at), text);
        at = cut;
    }
    // The tail after the last cut is always decoded, even when it is empty. finish then flushes
    // the bytes the decoder still holds, which is where a character cut off by the end becomes
    // U+FFFD.
    decoder.decode(bytes.substr(at), text);
    decoder.finish(text);
    return text;
}

// One table row: a name printed on failure, an encoding label for named, the input as hex for
// fromHex, and the code points expected from the whole input.
struct DecodeCase {
    const char* name;
    const char* encoding;
    const char* hex;
    std::vector<char32_t> text;
};

// The browser's answers (recorded by bench/encoding_reference), but for
// Big5 0x8862, where the browser gives a lone surrogate and these rows the
// Standard's two code points.
const std::vector<DecodeCase>& decodeCases() {
    // Built once on first use and shared by both decoding tests. The blocks test relies on the
    // rows of one encoding standing next to each other.
    static const std::vector<DecodeCase> cases = {
        {"windows-1252: euro", "windows-1252", "80", {0x20AC}},
        {"windows-1252: the five unmapped bytes",
         "windows-1252",
         "818d8f909d",
         {0x0081, 0x008D, 0x008F, 0x0090, 0x009D}},
        {"windows-1252: last of 0x80-0x9F", "windows-1252", "9f", {0x0178}},
        {"windows-1252: Latin-1 half", "windows-1252", "a0e9ff", {0x00A0, 0x00E9, 0x00FF}},
        {"IBM866: ASCII controls as they are", "IBM866", "1a1c7f", {0x001A, 0x001C, 0x007F}},
        {"IBM866: high half", "IBM866", "80afe0ff", {0x0410, 0x043F, 0x0440, 0x00A0}},
        {"ISO-8859-2", "ISO-8859-2", "a1ff", {0x0104, 0x02D9}},
        {"ISO-8859-6: unmapped byte", "ISO-8859-6", "a1a4c1", {0xFFFD, 0x00A4, 0x0621}},
        {"ISO-8859-7", "ISO-8859-7", "a4aed2", {0x20AC, 0xFFFD, 0xFFFD}},
        {"ISO-8859-8: unmapped", "ISO-8859-8", "a1e0fd", {0xFFFD, 0x05D0, 0x200E}},
        {"ISO-8859-8-I", "ISO-8859-8-I", "e0", {0x05D0}},
        {"ISO-8859-16", "ISO-8859-16", "a4aafe", {0x20AC, 0x0218, 0x021B}},
        {"KOI8-R", "KOI8-R", "80c1ff", {0x2500, 0x0430, 0x042A}},
        {"KOI8-U: the two Ukrainian letters", "KOI8-U", "aebea4", {0x045E, 0x040E, 0x0454}},
        {"macintosh", "macintosh", "80dbf0", {0x00C4, 0x20AC, 0xF8FF}},
        {"x-mac-cyrillic", "x-mac-cyrillic", "80a2ff", {0x0410, 0x0490, 0x20AC}},
        {"windows-874: unmapped bytes",
         "windows-874",
         "80a1dbfc",
         {0x20AC, 0x0E01, 0xFFFD, 0xFFFD}},
        {"windows-1250", "windows-1250", "8a9a", {0x0160, 0x0161}},
        {"windows-1251", "windows-1251", "88c0", {0x20AC, 0x0410}},
        {"windows-1253: unmapped 0xAA", "windows-1253", "a1aa", {0x0385, 0xFFFD}},
        {"windows-1254", "windows-1254", "d0", {0x011E}},
        {"windows-1255: 0xCA", "windows-1255", "cad9", {0x05BA, 0xFFFD}},
        {"windows-1256", "windows-1256", "81ff", {0x067E, 0x06D2}},
        {"windows-1257", "windows-1257", "a1", {0xFFFD}},
        {"windows-1258", "windows-1258", "cc", {0x0300}},
        {"x-user-defined", "x-user-defined", "417fff80", {0x0041, 0x007F, 0xF7FF, 0xF780}},
        {"Shift_JIS: backslash and tilde stay", "Shift_JIS", "5c7e", {0x005C, 0x007E}},
        {"Shift_JIS: 0x80", "Shift_JIS", "80", {0x0080}},
        {"Shift_JIS: 0xA0 and 0xFD-0xFF",
         "Shift_JIS",
         "a0fdfeff",
         {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"Shift_JIS: halfwidth katakana", "Shift_JIS", "a1df", {0xFF61, 0xFF9F}},
        {"Shift_JIS: hiragana", "Shift_JIS", "82a0", {0x3042}},
        {"Shift_JIS: fullwidth backslash and wave", "Shift_JIS", "815f8160", {0xFF3C, 0xFF5E}},
        {"Shift_JIS: minus", "Shift_JIS", "817c", {0xFF0D}},
        {"Shift_JIS: NEC row 13", "Shift_JIS", "8754", {0x2160}},
        {"Shift_JIS: IBM extension", "Shift_JIS", "fa40ed40", {0x2170, 0x7E8A}},
        {"Shift_JIS: user-defined area", "Shift_JIS", "f040f9fc", {0xE000, 0xE757}},
        {"Shift_JIS: ASCII trail goes back", "Shift_JIS", "8241", {0xFFFD, 0x0041}},
        {"Shift_JIS: bad trail", "Shift_JIS", "82ff", {0xFFFD}},
        {"Shift_JIS: lead at the end", "Shift_JIS", "4182", {0x0041, 0xFFFD}},
        {"EUC-JP: hiragana", "EUC-JP", "a4a2", {0x3042}},
        {"EUC-JP: halfwidth katakana", "EUC-JP", "8ea18edf", {0xFF61, 0xFF9F}},
        {"EUC-JP: 0x8E past katakana", "EUC-JP", "8ee0", {0xFFFD}},
        {"EUC-JP: JIS X 0212", "EUC-JP", "8fa2af8fb0a1", {0x02D8, 0x4E02}},
        {"EUC-JP: no IBM extensions in JIS X 0212", "EUC-JP", "8ff3a1", {0xFFFD}},
        {"EUC-JP: backslash stays", "EUC-JP", "5ca1c0", {0x005C, 0xFF3C}},
        {"EUC-JP: ASCII trail goes back", "EUC-JP", "a441", {0xFFFD, 0x0041}},
        {"EUC-JP: IBM extension row", "EUC-JP", "f9a1", {0x7E8A}},
        {"EUC-JP: 0x8F at the end", "EUC-JP", "8fa2", {0xFFFD}},
        {"ISO-2022-JP: JIS X 0208", "ISO-2022-JP", "1b244230221b2842", {0x5516}},
        {"ISO-2022-JP: Roman", "ISO-2022-JP", "1b284a5c7e41", {0x00A5, 0x203E, 0x0041}},
        {"ISO-2022-JP: katakana", "ISO-2022-JP", "1b2849215f", {0xFF61, 0xFF9F}},
        {"ISO-2022-JP: two escapes in a row", "ISO-2022-JP", "1b24421b284241", {0xFFFD, 0x0041}},
        {"ISO-2022-JP: unknown escape", "ISO-2022-JP", "1b41", {0xFFFD, 0x0041}},
        {"ISO-2022-JP: SO, SI and high bytes", "ISO-2022-JP", "0e0f80", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"ISO-2022-JP: lead at the end", "ISO-2022-JP", "1b244230", {0xFFFD}},
        {"ISO-2022-JP: escape in a character", "ISO-2022-JP", "1b2442301b284241", {0xFFFD, 0x0041}},
        {"ISO-2022-JP: ESC $ at the end", "ISO-2022-JP", "411b24", {0x0041, 0xFFFD, 0x0024}},
        {"EUC-KR: hangul", "EUC-KR", "b0a1", {0xAC00}},
        {"EUC-KR: extension", "EUC-KR", "8141b041", {0xAC02, 0xCE9A}},
        {"EUC-KR: user-defined rows", "EUC-KR", "c9a1fea1", {0xFFFD, 0xFFFD}},
        {"EUC-KR: ideographic space", "EUC-KR", "a1a1", {0x3000}},
        {"EUC-KR: 0x80 and 0xFF", "EUC-KR", "80ff", {0xFFFD, 0xFFFD}},
        {"EUC-KR: ASCII trail goes back", "EUC-KR", "c920", {0xFFFD, 0x0020}},
        {"Big5: ideograph", "Big5", "a440", {0x4E00}},
        {"Big5: HKSCS strokes", "Big5", "8840c8a1", {0x31C0, 0x9FB0}},
        {"Big5: two code points", "Big5", "8862", {0x00CA, 0x0304}},
        {"Big5: a character at two codes", "Big5", "87a4a461", {0x9F97, 0x5140}},
        {"Big5: control pictures", "Big5", "a3c0a3e0", {0x2400, 0x2421}},
        {"Big5: user-defined area", "Big5", "8140", {0xFFFD, 0x0040}},
        {"Big5: supplementary plane", "Big5", "8740", {0x43F0}},
        {"Big5: box drawing", "Big5", "f9f9f9fe", {0x2550, 0xFFED}},
        {"Big5: bad trail", "Big5", "a4ff", {0xFFFD}},
        {"Big5: 0x80 and 0xFF", "Big5", "80ff", {0xFFFD, 0xFFFD}},
        {"gb18030: 0x80 is the euro", "gb18030", "80", {0x20AC}},
        {"gb18030: 0xFF", "gb18030", "ff", {0xFFFD}},
        {"gb18030: two bytes", "gb18030", "a1a1b0a1", {0x3000, 0x554A}},
        {"gb18030: 0xA3A0", "gb18030", "a3a0", {0x3000}},
        {"gb18030: moved out of the Private Use Area",
         "gb18030",
         "a6d9fe59fea0",
         {0xFE10, 0x9FB4, 0x9FBB}},
        {"gb18030: first four-byte code", "gb18030", "81308130", {0x0080}},
        {"gb18030: 0x8135F437", "gb18030", "8135f437", {0xE7C7}},
        {"gb18030: last of the BMP", "gb18030", "8431a439", {0xFFFF}},
        {"gb18030: past the BMP", "gb18030", "8431a530", {0xFFFD}},
        {"gb18030: first supplementary", "gb18030", "90308130", {0x10000}},
        {"gb18030: last code", "gb18030", "e3329a35", {0x10FFFF}},
        {"gb18030: past the last", "gb18030", "e3329a36", {0xFFFD}},
        {"gb18030: cut four-byte code", "gb18030", "813081", {0xFFFD}},
        {"gb18030: second byte goes back", "gb18030", "813041", {0xFFFD, 0x0030, 0x0041}},
        {"gb18030: second and third go back", "gb18030", "81308141", {0xFFFD, 0x0030, 0x4E04}},
        {"gb18030: ASCII trail goes back", "gb18030", "8120", {0xFFFD, 0x0020}},
        {"GBK decodes as gb18030", "GBK", "8030813081308130", {0x20AC, 0x0030, 0x0080, 0xFFFD}},
        {"UTF-16LE", "UTF-16LE", "4100e9003dd800de", {0x0041, 0x00E9, 0x1F600}},
        {"UTF-16BE", "UTF-16BE", "0041d83dde00", {0x0041, 0x1F600}},
        {"UTF-16LE: lone lead surrogate", "UTF-16LE", "00d84100", {0xFFFD, 0x0041}},
        {"UTF-16LE: lone trail surrogate", "UTF-16LE", "00dc", {0xFFFD}},
        {"UTF-16LE: odd byte", "UTF-16LE", "410042", {0x0041, 0xFFFD}},
        {"UTF-16LE: lead surrogate at the end", "UTF-16LE", "3dd8", {0xFFFD}},
        {"UTF-8", "UTF-8", "c3a9e282acf09f9880", {0x00E9, 0x20AC, 0x1F600}},
        {"UTF-8: overlong", "UTF-8", "c080e08080", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"UTF-8: surrogate", "UTF-8", "eda080", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"UTF-8: past U+10FFFF", "UTF-8", "f4908080", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"UTF-8: cut", "UTF-8", "e282", {0xFFFD}},
        {"UTF-8: cut before ASCII", "UTF-8", "e28241", {0xFFFD, 0x0041}},
        {"UTF-8: bytes never in it", "UTF-8", "fffe80", {0xFFFD, 0xFFFD, 0xFFFD}},
    };
    return cases;
}

TEST(Decoder, DecodesEachEncodingAsTheBrowserDoes) {
    // Each row gets a fresh decoder and a single block, so no state carries from one row to the
    // next.
    for (const DecodeCase& c : decodeCases()) {
        Decoder decoder(named(c.encoding));
        EXPECT_EQ(codePoints(decodeInBlocks(decoder, fromHex(c.hex), {})), c.text) << c.name;
    }
}

TEST(Decoder, GivesTheSameTextWhereverTheBlocksEnd) {
    // Each encoding's cases run together, and random runs of the bytes that
    // matter to its decoder.
    std::vector<std::pair<std::string, std::string>> inputs;
    // Consecutive rows with the same label are joined into one input, so the decoder also sees one
    // case's bytes right after another's. A label that comes back after a different one starts a
    // new group.
    for (const DecodeCase& c : decodeCases()) {
        if (inputs.empty() || inputs.back().first != c.encoding)
            inputs.emplace_back(c.encoding, "");
        inputs.back().second += fromHex(c.hex);
    }
    // The fixed seed makes the random inputs, and so any failure, the same on every run.
    std::mt19937 random(5);
    const std::string interesting =
        fromHex("000a0e0f1b242830394041424a5c7e7f80818e8f9fa0a1a4b0dcdfe0f0f4f9fcfdfeffd8dcbbbf");
    // count is taken before the loop, so the random inputs added here get no random companions of
    // their own. Each one takes the label of the group at i.
    for (std::size_t i = 0, count = inputs.size(); i < count; ++i) {
        std::string bytes;
        // Each random input is 120 bytes, drawn with replacement from the interesting set.
        for (int k = 0; k < 120; ++k) bytes.push_back(interesting[random() % interesting.size()]);
        inputs.emplace_back(inputs[i].first, bytes);
    }
    for (const auto& [label, bytes] : inputs) {
        Decoder decoder(named(label));
        // The text from decoding the input as one block is the reference that every split must
        // match.
        const std::string whole = decodeInBlocks(decoder, bytes, {});
        // cut runs from 0 up to and including bytes.size(), so the first and last splits pass an
        // empty block at the start or the end. reset clears whatever state the previous run left.
        for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
            decoder.reset();
            ASSERT_EQ(decodeInBlocks(decoder, bytes, {cut}), whole) << label << " cut at " << cut;
        }
        std::vector<std::size_t> everyByte;
        // Cuts 1 to size-1 give every byte its own block. An input of one byte or none gets no
        // cuts and is decoded whole.
        for (std::size_t cut = 1; cut < bytes.size(); ++cut) everyByte.push_back(cut);
        decoder.reset();
        EXPECT_EQ(decodeInBlocks(decoder, bytes, everyByte), whole) << label << " byte by byte";
    }
}

TEST(Decoder, ReplacementGivesOneReplacementCharacterForAnyBytes) {
    Decoder decoder(Encoding::Replacement);
    // Any bytes, even when split over two blocks, give a single U+FFFD for the whole stream.
    EXPECT_EQ(decodeInBlocks(decoder, "ab", {1}), "\uFFFD");
    decoder.reset();
    // With no bytes at all, the replacement encoding gives no text.
    EXPECT_EQ(decodeInBlocks(decoder, "", {}), "");
}

TEST(Decoder, SkipsTheByteOrderMarkOfADetectedDocument) {
    // The third field is the byte-order mark's length. The decoder skips it because the source is
    // ByteOrderMark.
    const DetectedEncoding utf8{Encoding::Utf8, EncodingSource::ByteOrderMark, 3};
    Decoder decoder(utf8);
    // Cuts {1,2} split the first mark over three blocks, so the skip must carry across calls. The
    // second mark is ordinary text and comes out as U+FEFF.
    EXPECT_EQ(decodeInBlocks(decoder, "\xEF\xBB\xBF\xEF\xBB\xBFx", {1, 2}), "\uFEFFx")
        << "only the first mark is one";
    decoder.reset();
    // reset must restore the pending skip as well as the decoding state.
    EXPECT_EQ(decodeInBlocks(decoder, "\xEF\xBB\xBFx", {}), "x") << "again after reset";
    Decoder utf16(DetectedEncoding{Encoding::Utf16Le, EncodingSource::ByteOrderMark, 2});
    // The two-byte UTF-16LE mark is split after its first byte and still skipped, leaving "41 00"
    // to give A.
    EXPECT_EQ(decodeInBlocks(utf16, fromHex("fffe4100"), {1}), "A");
    Decoder labelled(Encoding::Utf8);
    EXPECT_EQ(decodeInBlocks(labelled, "\xEF\xBB\xBFx", {}), "\uFEFFx")
        << "a decoder of a label skips nothing";
}

// A guessed encoding keeps what the window's rule keeps: valid UTF-8 as it
// is, every other byte as its windows-1252 character.
TEST(Decoder, GuessedEncodingReadsBytesAsTheWindowDoes) {
    // With a fixed seed, 2000 rounds each draw up to 23 bytes from the set. "<a>" is added to the
    // set so that plain ASCII markup turns up among the high bytes.
    std::mt19937 random(11);
    const std::string interesting =
        fromHex("41c2c3dfe0e2edeff0f1f4f5ff808f909fa0bf8182") + std::string("<a>");
    for (int round = 0; round < 2000; ++round) {
        std::string bytes;
        const int length = static_cast<int>(random() % 24);
        for (int k = 0; k < length; ++k)
            bytes.push_back(interesting[random() % interesting.size()]);
        std::vector<std::size_t> cuts;
        // The first cut falls at 0 to 4 and each later one is 1 to 4 further, so the cuts strictly
        // rise and stay below bytes.size(), as decodeInBlocks needs.
        for (std::size_t at = random() % 5; at < bytes.size(); at += 1 + random() % 4) {
            cuts.push_back(at);
        }
        std::string expected;
        // appendDocumentText gives the expected text for the bytes taken whole. The guessed
        // decoder must match it wherever the blocks fall.
        appendDocumentText(expected, bytes);
        // A UTF-8 guess and a windows-1252 guess must both give this same text, so the value
        // guessed does not change how the bytes are read.
        for (const Encoding guess : {Encoding::Utf8, Encoding::Windows1252}) {
            Decoder decoder(DetectedEncoding{guess, EncodingSource::Guess, 0});
            ASSERT_EQ(decodeInBlocks(decoder, bytes, cuts), expected)
                << testing::PrintToString(bytes);
        }
    }
}

// A character, the label of the document's encoding, and the query the browser wrote for that
// character in that encoding.
struct QueryCase {
    const char* encoding;
    char32_t character;
    const char* query;
};

// The bytes a caller may take as text are those the decoder would give
// back unchanged, and taking them leaves the decoder where decoding would.
TEST(Decoder, OwnTextIsWhatDecodesToItself) {
    // own is the byte count ownTextLength should report: the whole input when all of it decodes to
    // itself, otherwise the prefix before the first byte that does not.
    const struct {
        Encoding encoding;
        std::string bytes;
        std::size_t own;
    } cases[] = {
        {Encoding::Utf8, "plain <a href=x>", 16},
        {Encoding::Utf8, "caf\xC3\xA9 \xE2\x82\xAC", 9},
        {Encoding::Utf8, "ab\xC3", 2},  // a character cut by the end
        {Encoding::Utf8,
         "ab\xFF"
         "cd",
         2},                                    // no UTF-8
        {Encoding::Utf8, "ab\xED\xA0\x80", 2},  // a surrogate
        {Encoding::Windows1252,
         "ab\xE9"
         "cd",
         2},
        {Encoding::ShiftJis, "abc", 0},
        {Encoding::Utf16Le, std::string("a\0", 2), 0},
    };
    for (const auto& c : cases) {
        Decoder decoder(c.encoding);
        // As the rows show, UTF-8 and windows-1252 report a prefix, while Shift_JIS and UTF-16LE
        // report 0 even for plain ASCII.
        const std::size_t own = decoder.ownTextLength(c.bytes);
        EXPECT_EQ(own, c.own) << c.bytes;
        std::string text;
        // Decoding just the reported prefix must give back the same bytes, so a caller may copy
        // them as text without running them through the decoder.
        decoder.decode(c.bytes.substr(0, own), text);
        EXPECT_EQ(text, c.bytes.substr(0, own));
    }
    // A byte-order mark still to skip, or a cut character held: nothing.
    Decoder detected(DetectedEncoding{Encoding::Utf8, EncodingSource::ByteOrderMark, 3});
    // With a three-byte mark still to skip, the decoder reports 0, because the mark's bytes do not
    // decode to themselves.
    EXPECT_EQ(detected.ownTextLength("\xEF\xBB\xBF"
                                     "abc"),
              0u);
    Decoder cut(Encoding::Utf8);
    std::string text;
    // The lone lead byte stays held inside the decoder. The next bytes complete that character, so
    // none of them count as own text.
    cut.decode("\xC3", text);
    EXPECT_EQ(cut.ownTextLength("\xA9x"), 0u);
}

TEST(QueryEncoding, EncodesTheQueryAsTheBrowserDoes) {
    // Recorded from the browser: an anchor's href in a document of each
    // encoding.
    const QueryCase cases[] = {
        {"windows-1252", 0x00E9, "%E9"},
        {"windows-1252", 0x20AC, "%80"},
        {"windows-1252", 0x0081, "%81"},
        {"windows-1252", 0x2603, "%26%239731%3B"},
        {"KOI8-R", 0x044F, "%D1"},
        {"ISO-8859-16", 0x0218, "%AA"},
        {"x-user-defined", 0xF780, "%80"},
        {"x-user-defined", 0x00E9, "%26%23233%3B"},
        {"Shift_JIS", 0x3042, "%82%A0"},
        {"Shift_JIS", 0x00A5, "\\"},
        {"Shift_JIS", 0x203E, "~"},
        {"Shift_JIS", 0x2212, "%81|"},
        {"Shift_JIS", 0xFF71, "%B1"},
        {"Shift_JIS", 0x2160, "%87T"},
        {"Shift_JIS", 0x2170, "%FA@"},
        {"Shift_JIS", 0x0080, "%80"},
        {"EUC-JP", 0x3042, "%A4%A2"},
        {"EUC-JP", 0xFF71, "%8E%B1"},
        {"EUC-JP", 0x00A5, "\\"},
        {"EUC-JP", 0x2212, "%A1%DD"},
        {"EUC-JP", 0x2170, "%FC%F1"},
        {"ISO-2022-JP", 0x3042, "%1B$B$%22%1B(B"},
        {"ISO-2022-JP", 0x00A5, "%1B(J\\%1B(B"},
        {"ISO-2022-JP", 0xFF71, "%1B$B%%22%1B(B"},
        {"ISO-2022-JP", 0x0061, "a"},
        {"EUC-KR", 0xAC00, "%B0%A1"},
        {"EUC-KR", 0xAC02, "%81A"},
        {"Big5", 0x4E00, "%A4@"},
        {"Big5", 0x2550, "%F9%F9"},
        {"Big5", 0x5345, "%A4%CA"},
        {"Big5", 0x31C0, "%26%2312736%3B"},
        {"GBK", 0x20AC, "%80"},
        {"GBK", 0x554A, "%B0%A1"},
        {"GBK", 0x0080, "%26%23128%3B"},
        {"gb18030", 0x20AC, "%A2%E3"},
        {"gb18030", 0x0080, "%810%810"},
        {"gb18030", 0xE5E5, "%26%2358853%3B"},
        {"gb18030", 0x9FB4, "%FEY"},
        {"gb18030", 0xE81E, "%FEY"},
        {"gb18030", 0x1F600, "%949%FC6"},
        {"gb18030", 0xE7C7, "%815%F47"},
        {"UTF-16LE", 0x00E9, "%C3%A9"},
        {"UTF-16BE", 0x00E9, "%C3%A9"},
        {"windows-874", 0x0E3F, "%DF"},
        {"windows-874", 0x20AC, "%80"},
    };
    url::Parser parser;
    for (const QueryCase& c : cases) {
        std::string input = "http://h/?";
        AppendUtf8(input, c.character);
        url::Url url;
        const url::QueryEncoding& encoding = queryEncodingFor(named(c.encoding));
        ASSERT_TRUE(parser.parse(input, nullptr, url, &encoding));
        // A character the encoding cannot write becomes a percent-encoded numeric reference.
        // U+2603 is 9731 in decimal, so windows-1252 gives "&#9731;" as "%26%239731%3B".
        // ASCII-range bytes of a code stay literal unless the query set escapes them, as with the
        // quote turned into %22.
        EXPECT_EQ(url.href(), std::string("http://h/?") + c.query)
            << c.encoding << " U+" << std::hex << static_cast<unsigned>(c.character);
    }
}

TEST(QueryEncoding, UnicodeDocumentsTakeTheParsersOwnUtf8) {
    for (const Encoding encoding :
         {Encoding::Utf8, Encoding::Utf16Be, Encoding::Utf16Le, Encoding::Replacement}) {
        // The Unicode encodings and replacement all share the parser's own UTF-8 encoder, so the
        // test compares addresses.
        EXPECT_EQ(&queryEncodingFor(encoding), &url::utf8Encoding()) << encodingName(encoding);
    }
}

// Unlike the browser, which encodes a query whole, the parser hands the
// encoding one character at a time.
TEST(QueryEncoding, Iso2022JpWritesEachCharacterInItsOwnEscapes) {
    url::Parser parser;
    url::Url url;
    // Each character is encoded alone, so each one gets its own switch into the two-byte set and
    // back again.
    ASSERT_TRUE(parser.parse("http://h/?\u4E00\u4E01", nullptr, url,
                             &queryEncodingFor(Encoding::Iso2022Jp)));
    EXPECT_EQ(url.href(), "http://h/?%1B$B0l%1B(B%1B$BCz%1B(B");
}

// What a character an encoder writes decodes to: the character itself, but
// for the encoders' one-way mappings.
char32_t decodedBack(Encoding encoding, char32_t c) {
    const bool japanese = encoding == Encoding::EucJp || encoding == Encoding::ShiftJis ||
                          encoding == Encoding::Iso2022Jp;
    // In all three Japanese encodings, U+2212 is written as the code that decodes to U+FF0D, as
    // the Shift_JIS row "%81|" and the "minus" decode row show.
    if (japanese && c == 0x2212) return 0xFF0D;
    // EUC-JP and Shift_JIS write the yen sign and the overline as plain backslash and tilde, so
    // they decode to 0x5C and 0x7E. ISO-2022-JP keeps both through its Roman set.
    if ((encoding == Encoding::EucJp || encoding == Encoding::ShiftJis) && c == 0x00A5) return 0x5C;
    if ((encoding == Encoding::EucJp || encoding == Encoding::ShiftJis) && c == 0x203E) return 0x7E;
    // Halfwidth katakana as their fullwidth forms.
    if (encoding == Encoding::Iso2022Jp && c >= 0xFF61 && c <= 0xFF9F) {
        // The expected value comes from the decoder itself. The single decoded point must lie in
        // 0x3000-0x30FF, and 0 is returned otherwise so that the test's comparison fails.
        std::string bytes;
        queryEncodingFor(Encoding::Iso2022Jp).encode(c, bytes);
        std::string text;
        Decoder decoder(Encoding::Iso2022Jp);
        decoder.decode(bytes, text);
        const std::vector<char32_t> points = codePoints(text);
        return points.size() == 1 && points[0] >= 0x3000 && points[0] <= 0x30FF ? points[0] : 0;
    }
    // The Private Use characters gb18030 still writes as the codes that
    // decode to other characters since GB18030-2022.
    if (encoding == Encoding::Gb18030 || encoding == Encoding::Gbk) {
        // Each pair maps a Private Use character the encoder still writes to the character its
        // code now decodes to. For example, U+E81E and U+9FB4 share the query "%FEY", which
        // decodes to U+9FB4.
        constexpr std::pair<char32_t, char32_t> kMoved[] = {
            {0xE78D, 0xFE10}, {0xE78E, 0xFE12}, {0xE78F, 0xFE11}, {0xE790, 0xFE13},
            {0xE791, 0xFE14}, {0xE792, 0xFE15}, {0xE793, 0xFE16}, {0xE794, 0xFE17},
            {0xE795, 0xFE18}, {0xE796, 0xFE19}, {0xE81E, 0x9FB4}, {0xE826, 0x9FB5},
            {0xE82B, 0x9FB6}, {0xE82C, 0x9FB7}, {0xE832, 0x9FB8}, {0xE843, 0x9FB9},
            {0xE854, 0x9FBA}, {0xE864, 0x9FBB}};
        for (const auto& [from, to] : kMoved) {
            if (c == from) return to;
        }
    }
    // Every other character must decode to itself.
    return c;
}

// Every character an encoder writes decodes back.
TEST(QueryEncoding, WhatIsEncodedDecodesBack) {
    // Single-byte and multi-byte encodings are mixed here. The Unicode encodings are left out
    // because they share the parser's UTF-8 encoder.
    const Encoding encodings[] = {Encoding::Gbk,        Encoding::Gb18030,     Encoding::Big5,
                                  Encoding::EucJp,      Encoding::Iso2022Jp,   Encoding::ShiftJis,
                                  Encoding::EucKr,      Encoding::Koi8U,       Encoding::Windows874,
                                  Encoding::Iso8859_16, Encoding::XUserDefined};
    for (const Encoding encoding : encodings) {
        const url::QueryEncoding& encoder = queryEncodingFor(encoding);
        Decoder decoder(encoding);
        std::size_t encoded = 0;
        // Tries every code point from 0x80 up to, but not including, 0x30000. Surrogates are
        // skipped because they are not characters.
        for (char32_t c = 0x80; c < 0x30000; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            std::string bytes;
            // encode returns false for a character the encoding cannot write, and such a character
            // is neither counted nor checked.
            if (!encoder.encode(c, bytes)) continue;
            ++encoded;
            std::string text;
            // Calling reset and finish around each character keeps one character's held bytes or
            // state from reaching the next.
            decoder.reset();
            decoder.decode(bytes, text);
            decoder.finish(text);
            // ASSERT stops at the first mismatch, so one broken table does not flood the output.
            ASSERT_EQ(codePoints(text), std::vector<char32_t>{decodedBack(encoding, c)})
                << encodingName(encoding) << " U+" << std::hex << static_cast<unsigned>(c);
        }
        // Fails an encoder that wrote no character at all, which would otherwise pass the round
        // trip with nothing checked.
        EXPECT_GT(encoded, 0u) << encodingName(encoding);
    }
}

}  // namespace
}  // namespace vlmk::html
