/*
 * Checks that AddressListReader, fed a list's bytes in pieces of any size, gives the same entries
 * as SplitListLines on the whole list and as naiveSplit below. Entries reach the test through the
 * callback given to the reader, and feed takes the pieces in order. finish ends the last entry, so
 * it comes after the final feed. The reader can also refuse a line longer than a cap, or one
 * holding a NUL byte, by throwing ListEntryTooLong or ListEntryHasNul with the refused entry's
 * line, counted from 1. An endless line is refused as soon as it passes the cap, without waiting
 * for a line end.
 */
#include "engine/address_list.h"

#include <gtest/gtest.h>

#include <random>

namespace vlmk {
namespace {

using Entries = std::vector<std::string>;

// The rule read straight off the list format: whole lines at CR or CR LF,
// then each line cut at its LFs.
Entries naiveSplit(std::string_view bytes) {
    // A leading byte-order mark is dropped only at the very start; the same three bytes later, or
    // only two of them, stay as text.
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    Entries entries;
    auto add = [&](std::string_view piece) { entries.emplace_back(piece); };
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Each pass takes the text up to the next CR, or the rest when there is none; cr - i is
        // its length, and npos as a length means to the end.
        std::size_t cr = bytes.find('\r', i);
        std::string_view line = bytes.substr(i, cr == std::string_view::npos ? cr : cr - i);
        // Within that line every LF ends an entry, so "a\nb" gives "a" and "b"; the loop stops
        // when no LF is left.
        for (std::size_t lf; (lf = line.find('\n')) != std::string_view::npos;) {
            add(line.substr(0, lf));
            line.remove_prefix(lf + 1);
        }
        // The remainder is added even when empty: "a\n" gives "a" and "", which is why an LF-ended
        // list has an empty last entry.
        add(line);
        // Without this break, i = npos + 1 would wrap to 0 and the reading would start over.
        if (cr == std::string_view::npos) break;
        i = cr + 1;
        // An LF right after a CR belongs to the CR LF pair and is skipped. A CR at the very end
        // adds no empty entry, because i then equals the size and the loop ends: "\r\n" gives just
        // {""}.
        if (i < bytes.size() && bytes[i] == '\n') ++i;
    }
    return entries;
}

// Feeds consecutive pieces of pieceSize bytes, the last possibly shorter, then calls finish. cap
// and refuseNul pass straight to the reader; the cases that leave cap at 0 expect every entry
// back.
Entries readInPieces(std::string_view bytes, std::size_t pieceSize, std::size_t cap = 0,
                     bool refuseNul = false) {
    Entries entries;
    // Entries are appended in the order the reader completes them.
    AddressListReader reader([&](std::string&& entry) { entries.push_back(entry); }, cap,
                             refuseNul);
    for (std::size_t at = 0; at < bytes.size(); at += pieceSize)
        reader.feed(bytes.substr(at, pieceSize));
    reader.finish();
    return entries;
}

TEST(AddressList, EntriesByLineEnds) {
    struct Case {
        const char* name;
        std::string bytes;
        Entries entries;
    };
    const Case cases[] = {
        {"CR LF ends, three lines", "a\r\nb\r\nc\r\n", {"a", "b", "c"}},
        {"LF ends with a final LF: an empty entry at the end", "a\nb\n", {"a", "b", ""}},
        {"lone CR ends", "a\rb\rc", {"a", "b", "c"}},
        {"a blank middle line", "a\r\n\r\nb", {"a", "", "b"}},
        {"empty file", "", {}},
        {"only CR LF", "\r\n", {""}},
        {"LF then CR", "a\n\r", {"a", ""}},
        {"blanks and tabs kept", " a\t\r\n", {" a\t"}},
        {"byte-order mark skipped", "\xEF\xBB\xBFhttp://a/\r\nb", {"http://a/", "b"}},
        {"only a byte-order mark", "\xEF\xBB\xBF", {}},
        {"a mark later is text", "a\r\n\xEF\xBB\xBF", {"a", "\xEF\xBB\xBF"}},
        {"a partial mark is text", "\xEF\xBBx", {"\xEF\xBBx"}},
        // A file name is bytes: what is not UTF-8 is kept as it is.
        {"bytes that are not UTF-8 are kept", "/d/caf\xE9.htm\r\n\xFF", {"/d/caf\xE9.htm", "\xFF"}},
        {"NUL bytes are kept when not refused",
         std::string("a\0b\n", 4),
         {std::string("a\0b", 3), ""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitListLines(c.bytes), c.entries) << c.name;
        // Piece sizes of 1, 2, 3 and 5 cut CR LF pairs and the three-byte mark across feeds, and
        // the entries must not change.
        for (std::size_t piece : {1, 2, 3, 5}) {
            EXPECT_EQ(readInPieces(c.bytes, piece), c.entries) << c.name << ", pieces of " << piece;
        }
    }
}

TEST(AddressList, PiecesOfAnySizeGiveTheEntriesOfTheWholeList) {
    // A fixed seed draws the same 2000 lists every run, so a failure repeats.
    std::mt19937 random(6);
    // The alphabet mixes line-end bytes, the mark's bytes, a byte that is not UTF-8, a blank and
    // NUL, the bytes whose handling the cases above single out.
    const char alphabet[] = {'a', '\r', '\n', '\xEF', '\xBB', '\xBF', '\xE9', ' ', '\0'};
    for (int round = 0; round < 2000; ++round) {
        std::string bytes;
        // Every third list starts with a full mark, so the skip at the start is exercised, not
        // only stray mark bytes.
        if (round % 3 == 0) bytes = "\xEF\xBB\xBF";
        const int length = static_cast<int>(random() % 24);
        for (int i = 0; i < length; ++i) bytes += alphabet[random() % sizeof alphabet];
        // Pieces of 1 to 7 bytes put cuts at every kind of boundary, e.g. between the CR and LF of
        // a pair.
        const std::size_t piece = 1 + random() % 7;
        // ASSERT stops at the first mismatch and prints the bytes, so that list can be replayed.
        ASSERT_EQ(readInPieces(bytes, piece), naiveSplit(bytes)) << testing::PrintToString(bytes);
    }
}

// A line longer than the cap, or holding a NUL byte when those are refused,
// ends the reading at its line, after the entries before it.
TEST(AddressList, ARefusedLineEndsTheReadingAtItsLine) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t refusedLine;  // 0: read whole
        bool nul;                 // refused for its NUL byte
    };
    // Every case runs with a cap of 4 and NUL bytes refused. Four-byte entries pass, the mark and
    // line ends are not counted, and "12345" is one over. The line reported counts entries,
    // LF-split ones included: in "a\rb\nc\0d\re" the NUL is in the third entry though only the
    // second CR line. An entry both too long and holding a NUL is refused for its NUL.
    const Case cases[] = {
        {"entries at the cap",
         "1234\r\n\xEF\xBB\xBF"
         "5\r\n1234",
         0, false},
        {"the mark does not count",
         "\xEF\xBB\xBF"
         "1234\n",
         0, false},
        {"line ends do not count", "1234\r\n1234\n", 0, false},
        {"the third line is one byte over", "a\r\n\r\n12345\r\nb", 3, false},
        {"the last entry, with no line end", "a\n12345", 2, false},
        {"a NUL byte in the second entry of a CR line", "a\rb\nc\0d\re"s, 3, true},
        {"a NUL byte first", "\0"s, 1, true},
        {"a NUL byte among the mark's bytes", "\xEF\0"s, 1, true},
        {"a NUL byte in a line that is too long too",
         "123\0"
         "5\n"s,
         1, true},
    };
    for (const Case& c : cases) {
        for (std::size_t piece : {1, 3, 100}) {
            // A case with refusedLine 0 must read through; any other must throw the kind its nul
            // field names, at its line, whatever the piece size.
            try {
                readInPieces(c.bytes, piece, 4, /*refuseNul=*/true);
                EXPECT_EQ(c.refusedLine, 0u) << c.name;
            } catch (const ListEntryHasNul& error) {
                EXPECT_TRUE(c.nul) << c.name;
                EXPECT_EQ(error.line(), c.refusedLine) << c.name << ", pieces of " << piece;
            } catch (const ListEntryTooLong& error) {
                EXPECT_FALSE(c.nul) << c.name;
                EXPECT_EQ(error.line(), c.refusedLine) << c.name << ", pieces of " << piece;
            }
        }
        if (c.nul) {
            // Without the refusal the NUL byte is part of its entry.
            EXPECT_EQ(readInPieces(c.bytes, 2), SplitListLines(c.bytes)) << c.name;
        }
    }
}

// Feeds 64 KiB pieces of NUL bytes with no line end against a 1 MiB cap. The expected error is
// ListEntryTooLong, so these NUL bytes are not refused here.
TEST(AddressList, AnEndlessLineIsRefusedBeforeItIsHeld) {
    std::size_t fed = 0;
    AddressListReader reader([](std::string&&) { FAIL() << "no entry ends"; }, 1 << 20);
    const std::string zeros(65536, '\0');
    try {
        for (;;) {
            reader.feed(zeros);
            fed += zeros.size();
        }
    } catch (const ListEntryTooLong& error) {
        EXPECT_EQ(error.line(), 1u);
    }
    // Sixteen pieces fill the cap exactly and are taken; the seventeenth throws before fed grows,
    // so the line is refused one piece past the cap and is never held whole.
    EXPECT_EQ(fed, std::size_t{1} << 20);
}

}  // namespace
}  // namespace vlmk
