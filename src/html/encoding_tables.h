// The indexes of the Encoding Standard's legacy encodings (pointer to code
// point), read from ICU's converters the first time each is asked for, with
// the entries where ICU's table departs from the Standard's index set right.
// A null entry is 0. Safe to call from several threads.
//
// Where the tables come from (each checked against the browser entry by
// entry, see bench/encoding_reference/):
//  - single-byte encodings: ICU's converter of the same table (the IBM,
//    Windows and Mac tables ICU names), bytes 0x80-0xFF; ISO-8859-16, which
//    ICU's data lacks, is written out here;
//  - jis0208: ICU's Shift_JIS (IBM-943, the Microsoft table, which keeps
//    0x5C as "\"); the rows of the user-defined area are none of the index
//    (the Shift_JIS decoder maps them to the Private Use Area itself);
//  - jis0212: ICU's EUC-JP (2007) three-byte table, less the IBM extensions
//    it adds in rows 83 and 84;
//  - euc-kr: ICU's windows-949, less its user-defined rows (0xC9, 0xFE),
//    which it maps to the Private Use Area;
//  - gb18030 (two bytes and the four-byte codes of the Basic Multilingual
//    Plane): ICU's GB18030, with the 19 two-byte codes the current index
//    maps otherwise (0xA3A0 to U+3000, and the 18 codes GB18030-2022 moved
//    out of the Private Use Area);
//  - big5: ICU's Big5-HKSCS (2008), without its user-defined area below
//    0x87 and its Private Use Area mappings, and with 157 entries set from
//    the index: the second pointer of a character the table holds once, the
//    control pictures at 0xA3C0-0xA3E1, and the Unicode characters of what
//    the table still maps to the Private Use Area.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "html/encoding.h"

namespace vlmk::html::detail {

// The code points of bytes 0x80-0xFF of a single-byte encoding (ASCII is
// itself in every one); `encoding` must be one of them, x-user-defined
// included.
const std::array<char16_t, 128>& singleByteTable(Encoding encoding);

// Index jis0208 (pointers 0-11279, rows of 188 as Shift_JIS counts them;
// EUC-JP and ISO-2022-JP use the first 8,836 in rows of 94).
const std::vector<char16_t>& jis0208Index();
// Index jis0212 (pointers 0-8835).
const std::vector<char16_t>& jis0212Index();
// Index euc-kr (pointers 0-23939, rows of 190 from lead 0x81).
const std::vector<char16_t>& eucKrIndex();
// Index gb18030 (pointers 0-23939, rows of 190 from lead 0x81).
const std::vector<char16_t>& gb18030Index();
// The Private Use code points the gb18030 encoder still writes as the
// two-byte codes that decode to other characters since GB18030-2022
// (pointer of each).
std::vector<std::pair<char32_t, std::uint32_t>> gb18030PrivateUseCodes();
// The code points of the four-byte gb18030 codes 0-39419 (those of the
// Basic Multilingual Plane; the others are U+10000 onwards in order).
const std::vector<char16_t>& gb18030FourByteIndex();
// Index big5 (pointers 0-19781, rows of 157 from lead 0x81).
const std::vector<char32_t>& big5Index();

}  // namespace vlmk::html::detail
