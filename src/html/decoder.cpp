/*
 * Turns a document's bytes in one of the supported encodings into UTF-8, one block at a time.
 * Decoder keeps in its members whatever a block ends in the middle of (a lead byte, a cut UTF-8
 * sequence, an ISO-2022-JP escape, half of a UTF-16 pair), so decode can be called again with the
 * next block and finish flushes what is left. decode copies runs that need no conversion in bulk
 * and sends every other byte through put, which hands it to the decoder of the chosen kind. A
 * decoder built from a guessed encoding keeps valid UTF-8 as it is and reads any other byte as
 * windows-1252. reset returns to the state of a new decoder, and startMidway does the same without
 * skipping a byte order mark. The second half turns code points back into bytes for URL queries,
 * through inverses of the same indexes, each built once on first use.
 */
#include "html/decoder.h"

#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "html/encoding_tables.h"
#include "unicode/utf8.h"

namespace vlmk::html {
namespace {

// What the decoders append for bytes they cannot decode, and what the replacement encoding gives
// for a whole stream.
constexpr char32_t kReplacement = 0xFFFD;

// Only 0-0x7F qualifies, so after a failed pair only a real ASCII trail byte is fed back in to be
// decoded on its own.
bool isAscii(int byte) { return byte >= 0 && byte < 0x80; }

// The end of the run of ASCII bytes that begins at `from`.
std::size_t asciiEnd(const unsigned char* bytes, std::size_t from, std::size_t size) {
    // Tests eight bytes per step. memcpy into a word needs no alignment, and the mask picks out
    // each byte's top bit, so any byte of 0x80 or more stops the word loop; the byte loop then
    // finds which one it is. For "abcdefgh\xC3\xA9" from 0 with size 10, the first word passes (i
    // = 8), no second word fits, and the byte loop stops at the 0xC3, so the result is 8.
    std::size_t i = from;
    while (i + 8 <= size) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        if ((word & 0x8080808080808080ull) != 0) break;
        i += 8;
    }
    while (i < size && bytes[i] < 0x80) ++i;
    return i;
}

// The code point of a four-byte gb18030 code, or 0 for none.
char32_t gb18030Ranges(std::uint32_t pointer) {
    // There are three ranges. Pointer 7457 alone maps to U+E7C7. Pointers below 39420 are read
    // from the four-byte index. Pointers 189000-1237575 map in order onto U+10000-U+10FFFF: 189000
    // gives U+10000 and 1237575 gives U+10FFFF. Any other pointer gives 0, which the caller turns
    // into U+FFFD.
    if (pointer == 7457) return 0xE7C7;
    if (pointer < 39420) return detail::gb18030FourByteIndex()[pointer];
    if (pointer >= 189000 && pointer <= 1237575) return 0x10000 + pointer - 189000;
    return 0;
}

}  // namespace

// Gbk and Gb18030 share one decoder. So do the two UTF-16 byte orders, and put reads the order
// from encoding_ later. Every encoding not named here is taken as single-byte and gets the table
// for its bytes 0x80-0xFF.
Decoder::Decoder(Encoding encoding) : encoding_(encoding) {
    switch (encoding) {
        case Encoding::Utf8:
            kind_ = Kind::Utf8;
            break;
        case Encoding::Gbk:
        case Encoding::Gb18030:
            kind_ = Kind::Gb18030;
            break;
        case Encoding::Big5:
            kind_ = Kind::Big5;
            break;
        case Encoding::EucJp:
            kind_ = Kind::EucJp;
            break;
        case Encoding::Iso2022Jp:
            kind_ = Kind::Iso2022Jp;
            break;
        case Encoding::ShiftJis:
            kind_ = Kind::ShiftJis;
            break;
        case Encoding::EucKr:
            kind_ = Kind::EucKr;
            break;
        case Encoding::Utf16Be:
        case Encoding::Utf16Le:
            kind_ = Kind::Utf16;
            break;
        case Encoding::Replacement:
            kind_ = Kind::Replacement;
            break;
        default:
            kind_ = Kind::SingleByte;
            table_ = &detail::singleByteTable(encoding);
            break;
    }
    // The indexes are read on the first use; take the cost here rather
    // than in the middle of a document.
    switch (kind_) {
        case Kind::Gb18030:
            detail::gb18030Index();
            detail::gb18030FourByteIndex();
            break;
        case Kind::Big5:
            detail::big5Index();
            break;
        case Kind::EucJp:
            detail::jis0208Index();
            detail::jis0212Index();
            break;
        case Kind::Iso2022Jp:
        case Kind::ShiftJis:
            detail::jis0208Index();
            break;
        case Kind::EucKr:
            detail::eucKrIndex();
            break;
        default:
            break;
    }
}

// A guessed encoding overrides the kind the delegated constructor chose. Kind::Guess keeps bytes
// that form valid UTF-8 sequences and reads other bytes through the windows-1252 table. The byte
// order mark's length is stored so that reset can skip the mark again.
Decoder::Decoder(const DetectedEncoding& detected) : Decoder(detected.encoding) {
    if (detected.source == EncodingSource::Guess) {
        kind_ = Kind::Guess;
        table_ = &detail::singleByteTable(Encoding::Windows1252);
    }
    byteOrderMarkLength_ = detected.byteOrderMarkLength;
    toSkip_ = byteOrderMarkLength_;
}

// Brings every piece of partial-character state back to that of a new decoder, toSkip_ included,
// so decoding the document again from its first byte skips the byte order mark once more. lower_
// and upper_ go back to 0x80-0xBF, the range any UTF-8 continuation byte may take.
void Decoder::reset() {
    toSkip_ = byteOrderMarkLength_;
    lead_ = second_ = third_ = 0;
    jis0212_ = false;
    jisState_ = jisOutputState_ = Jis::Ascii;
    jisOutput_ = false;
    codePoint_ = 0;
    needed_ = seen_ = 0;
    lower_ = 0x80;
    upper_ = 0xBF;
    utf16Lead_ = -1;
    leadSurrogate_ = 0;
    replaced_ = false;
    held_.clear();
}

// True when the next byte starts a new character: no byte order mark bytes are left to skip and
// nothing is pending. For UTF-16, ISO-2022-JP and the replacement encoding, atRest answers false,
// so this is false for them whatever their state.
bool Decoder::betweenCharacters() const {
    if (toSkip_ != 0) return false;
    return kind_ == Kind::Guess ? held_.empty() : atRest();
}

// Like reset, but for input that does not begin at the document's first byte, so no byte order
// mark is skipped.
void Decoder::startMidway() {
    reset();
    toSkip_ = 0;
}

// Whether no character is half read. The UTF-16 and ISO-2022-JP kinds answer false, so decode
// sends each of their bytes through put instead of copying runs.
bool Decoder::atRest() const {
    switch (kind_) {
        case Kind::Utf8:
            return needed_ == 0;
        case Kind::SingleByte:
            return true;
        case Kind::Gb18030:
        case Kind::Big5:
        case Kind::EucJp:
        case Kind::ShiftJis:
        case Kind::EucKr:
            return lead_ == 0;
        default:
            return false;
    }
}

// How many bytes at the start of `block` decode would copy to its output unchanged. For a
// single-byte encoding that is the ASCII run. For UTF-8 and a guess it is ASCII plus whole valid
// UTF-8 sequences, up to the first invalid or cut one. It is 0 while byte order mark bytes remain
// to skip, while a sequence from the last block is pending, and for every other kind.
std::size_t Decoder::ownTextLength(std::string_view block) const {
    if (toSkip_ > 0) return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(block.data());
    const std::size_t size = block.size();
    switch (kind_) {
        case Kind::SingleByte:
            return asciiEnd(bytes, 0, size);
        case Kind::Utf8:
            if (needed_ != 0) return 0;
            break;
        case Kind::Guess:
            if (!held_.empty()) return 0;
            break;
        default:
            return 0;
    }
    std::size_t i = 0;
    while (i < size) {
        i = asciiEnd(bytes, i, size);
        if (i == size) break;
        // A length of 0 marks an invalid sequence and a negative length one cut by the block's
        // end; either ends the prefix.
        const int length = Utf8SequenceLength(bytes + i, size - i);
        if (length <= 0) break;
        i += static_cast<std::size_t>(length);
    }
    return i;
}

// Any byte order mark bytes still to skip come off the front first, and a mark split over blocks
// is skipped across both. For example, a 3-byte mark and a 2-byte first block leave toSkip_ at 1
// for the next block.
void Decoder::decode(std::string_view block, std::string& out) {
    if (toSkip_ > 0) {
        const std::size_t skip = std::min<std::size_t>(toSkip_, block.size());
        block.remove_prefix(skip);
        toSkip_ = static_cast<std::uint8_t>(toSkip_ - skip);
    }
    if (kind_ == Kind::Guess) {
        decodeGuess(block, out);
        return;
    }
    // The replacement encoding gives one U+FFFD for the whole stream, on the first non-empty
    // block, and nothing after that until reset clears replaced_.
    if (kind_ == Kind::Replacement) {
        if (!block.empty() && !replaced_) {
            replaced_ = true;
            AppendUtf8(out, kReplacement);
        }
        return;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(block.data());
    const std::size_t size = block.size();
    std::size_t i = 0;
    // While no character is half read, ASCII runs are copied in bulk, and for UTF-8 so is each
    // whole valid sequence. A cut or invalid sequence, and every byte of a kind that is never at
    // rest, goes to put one byte at a time, which keeps the partial state across blocks.
    while (i < size) {
        if (atRest()) {
            const std::size_t end = asciiEnd(bytes, i, size);
            out.append(block.data() + i, end - i);
            i = end;
            if (i == size) break;
            if (kind_ == Kind::Utf8) {
                // A whole valid sequence is its own text.
                const int length = Utf8SequenceLength(bytes + i, size - i);
                if (length > 0) {
                    out.append(block.data() + i, static_cast<std::size_t>(length));
                    i += static_cast<std::size_t>(length);
                    continue;
                }
            }
        }
        put(bytes[i++], out);
    }
}

// Ends the stream. For a guess, the held bytes of a cut UTF-8 sequence are each read through the
// windows-1252 table. The other kinds are given kEnd, which appends U+FFFD when a character was
// left half read and clears that state.
void Decoder::finish(std::string& out) {
    if (kind_ == Kind::Guess) {
        for (unsigned char byte : held_) AppendUtf8(out, (*table_)[byte - 0x80]);
        held_.clear();
    } else if (kind_ != Kind::Replacement) {
        put(kEnd, out);
    }
}

void Decoder::decodeGuess(std::string_view block, std::string& out) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(block.data());
    const std::size_t size = block.size();
    std::size_t i = 0;
    // A sequence the last block cut: completed, or its first byte taken
    // as windows-1252 and the rest read again.
    while (!held_.empty() && i < size) {
        // Up to four bytes in all are joined, the longest UTF-8 sequence. With "\xE2\x82" held and
        // a block starting "\xAC", the length is 3 and i moves by 3 - 2 = 1, past the byte that
        // completed it.
        const std::size_t fromBlock = std::min<std::size_t>(size - i, 4 - held_.size());
        std::string joined = held_;
        joined.append(block.data() + i, fromBlock);
        const int length = Utf8SequenceLength(reinterpret_cast<const unsigned char*>(joined.data()),
                                              joined.size());
        if (length > 0) {
            out.append(joined, 0, static_cast<std::size_t>(length));
            i += static_cast<std::size_t>(length) - held_.size();
            held_.clear();
        } else if (length < 0) {
            held_ = joined;  // still cut: every byte of the block is in it
            i += fromBlock;
        } else {
            // For an invalid sequence only the first held byte is given up, as windows-1252. The
            // block bytes joined to it are not consumed (i is unchanged) and are read again on the
            // next pass.
            AppendUtf8(out, (*table_)[static_cast<unsigned char>(held_[0]) - 0x80]);
            held_.erase(0, 1);
            // What is left of it begins a sequence again, or is a byte.
            while (!held_.empty() && static_cast<unsigned char>(held_[0]) < 0x80) {
                out.push_back(held_[0]);
                held_.erase(0, 1);
            }
        }
    }
    // From here nothing is held. ASCII and valid sequences are copied, a sequence cut by the
    // block's end is kept whole in held_, and each invalid byte becomes its windows-1252 character
    // on its own.
    while (i < size) {
        const std::size_t end = asciiEnd(bytes, i, size);
        out.append(block.data() + i, end - i);
        i = end;
        if (i == size) break;
        const int length = Utf8SequenceLength(bytes + i, size - i);
        if (length > 0) {
            out.append(block.data() + i, static_cast<std::size_t>(length));
            i += static_cast<std::size_t>(length);
        } else if (length < 0) {
            held_.assign(block.substr(i));
            i = size;
        } else {
            AppendUtf8(out, (*table_)[bytes[i] - 0x80]);
            ++i;
        }
    }
}

// Feeds one byte, or kEnd at the end of the stream, to the decoder of the current kind. The
// multi-byte decoders keep their partial character in members, so a character's bytes may come
// from any number of blocks.
void Decoder::put(int byte, std::string& out) {
    switch (kind_) {
        case Kind::Utf8:
            putUtf8(byte, out);
            return;
        case Kind::SingleByte: {
            if (byte == kEnd) return;
            if (byte < 0x80) {
                out.push_back(static_cast<char>(byte));
                return;
            }
            // A table entry of 0 has no character and gives U+FFFD.
            const char16_t c = (*table_)[byte - 0x80];
            AppendUtf8(out, c == 0 ? kReplacement : c);
            return;
        }
        case Kind::Gb18030:
            putGb18030(byte, out);
            return;
        case Kind::Iso2022Jp:
            putIso2022Jp(byte, out);
            return;
        // The first byte of each pair waits in utf16Lead_, which is -1 when none is waiting. In
        // big-endian the first byte is the high one, so 0x00 0x41 gives 0x0041; little-endian
        // takes 0x41 0x00 for the same unit. At the end, a lone byte, an unpaired lead surrogate
        // or both give a single U+FFFD.
        case Kind::Utf16: {
            if (byte == kEnd) {
                if (utf16Lead_ >= 0 || leadSurrogate_ != 0) AppendUtf8(out, kReplacement);
                utf16Lead_ = -1;
                leadSurrogate_ = 0;
                return;
            }
            if (utf16Lead_ < 0) {
                utf16Lead_ = byte;
                return;
            }
            const char32_t unit = encoding_ == Encoding::Utf16Be
                                      ? static_cast<char32_t>((utf16Lead_ << 8) | byte)
                                      : static_cast<char32_t>((byte << 8) | utf16Lead_);
            utf16Lead_ = -1;
            putUtf16Unit(unit, out);
            return;
        }
        default:
            break;
    }
    // The double-byte decoders: a lead byte, then a trail byte.
    if (byte == kEnd) {
        if (lead_ != 0) AppendUtf8(out, kReplacement);
        lead_ = 0;
        jis0212_ = false;
        return;
    }
    // Here lead_ holds a lead byte and `byte` is its trail. lead_ is cleared before the tables are
    // read, so a failed pair leaves the decoder at rest and the trail can be fed back in.
    if (lead_ != 0) {
        const unsigned lead = lead_;
        lead_ = 0;
        char32_t c = 0;
        switch (kind_) {
            case Kind::Big5: {
                if ((byte >= 0x40 && byte <= 0x7E) || (byte >= 0xA1 && byte <= 0xFE)) {
                    // Trails 0x40-0x7E count 0-62 and 0xA1-0xFE count 63-156, which makes 157 per
                    // lead. For example, 0xA4 0xA1 gives 35 * 157 + 63 = 5558.
                    const unsigned pointer =
                        (lead - 0x81) * 157 + byte - (byte < 0x7F ? 0x40 : 0x62);
                    // The four pointers of two code points each.
                    if (pointer == 1133 || pointer == 1135 || pointer == 1164 || pointer == 1166) {
                        // 1133 and 1135 start with U+00CA, and 1164 and 1166 with U+00EA. 1133 and
                        // 1164 add U+0304, and 1135 and 1166 add U+030C.
                        AppendUtf8(out, pointer < 1164 ? 0x00CA : 0x00EA);
                        AppendUtf8(out, pointer == 1133 || pointer == 1164 ? 0x0304 : 0x030C);
                        return;
                    }
                    c = detail::big5Index()[pointer];
                }
                break;
            }
            case Kind::EucJp: {
                // 0x8E followed by 0xA1-0xDF is halfwidth katakana: 0x8E 0xB1 gives U+FF71.
                if (lead == 0x8E && byte >= 0xA1 && byte <= 0xDF) {
                    AppendUtf8(out, 0xFF61 - 0xA1 + byte);
                    return;
                }
                // 0x8F starts a three-byte code. Its second byte becomes the new lead, and
                // jis0212_ sends the pair that follows to jis0212Index instead of jis0208Index.
                if (lead == 0x8F && byte >= 0xA1 && byte <= 0xFE) {
                    jis0212_ = true;
                    lead_ = static_cast<unsigned char>(byte);
                    return;
                }
                if (lead >= 0xA1 && lead <= 0xFE && byte >= 0xA1 && byte <= 0xFE) {
                    // Each lead has 94 trails counted from 0xA1, so 0xA4 0xA2 gives 3 * 94 + 1 =
                    // 283.
                    const unsigned pointer = (lead - 0xA1) * 94 + byte - 0xA1;
                    c = jis0212_ ? detail::jis0212Index()[pointer]
                                 : detail::jis0208Index()[pointer];
                }
                jis0212_ = false;
                break;
            }
            case Kind::ShiftJis: {
                if ((byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC)) {
                    // Leads below 0xA0 count from 0x81 and the rest from 0xC1. Trails skip 0x7F,
                    // which gives 188 per lead. Pointers 8836-10715 map in order onto private use
                    // from U+E000: 0xF0 0x40 gives 47 * 188 = 8836, which is U+E000.
                    const unsigned pointer = (lead - (lead < 0xA0 ? 0x81 : 0xC1)) * 188 + byte -
                                             (byte < 0x7F ? 0x40 : 0x41);
                    if (pointer >= 8836 && pointer <= 10715) {
                        AppendUtf8(out, 0xE000 - 8836 + pointer);
                        return;
                    }
                    c = detail::jis0208Index()[pointer];
                }
                break;
            }
            case Kind::EucKr: {
                if (byte >= 0x41 && byte <= 0xFE) {
                    // Each lead has 190 trails, 0x41-0xFE.
                    c = detail::eucKrIndex()[(lead - 0x81) * 190 + byte - 0x41];
                }
                break;
            }
            default:
                break;
        }
        // A pointer with no character, or a trail out of range, gives U+FFFD. An ASCII trail is
        // then decoded on its own (lead_ is already 0), while any other trail is used up by the
        // error.
        if (c != 0) {
            AppendUtf8(out, c);
            return;
        }
        AppendUtf8(out, kReplacement);
        if (isAscii(byte)) put(byte, out);
        return;
    }
    // Outside a pair, ASCII stands for itself in every double-byte kind. Which bytes may start a
    // pair depends on the kind, and any other byte is an error on its own.
    if (byte < 0x80) {
        out.push_back(static_cast<char>(byte));
        return;
    }
    switch (kind_) {
        case Kind::Big5:
        case Kind::EucKr:
            if (byte >= 0x81 && byte <= 0xFE) {
                lead_ = static_cast<unsigned char>(byte);
                return;
            }
            break;
        case Kind::EucJp:
            if (byte == 0x8E || byte == 0x8F || (byte >= 0xA1 && byte <= 0xFE)) {
                lead_ = static_cast<unsigned char>(byte);
                return;
            }
            break;
        case Kind::ShiftJis:
            // In Shift_JIS, 0x80 is U+0080 (UTF-8 C2 80), and 0xA1-0xDF are single-byte halfwidth
            // katakana.
            if (byte == 0x80) {
                out.append("\xC2\x80");
                return;
            }
            if (byte >= 0xA1 && byte <= 0xDF) {
                AppendUtf8(out, 0xFF61 - 0xA1 + byte);
                return;
            }
            if ((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC)) {
                lead_ = static_cast<unsigned char>(byte);
                return;
            }
            break;
        default:
            break;
    }
    AppendUtf8(out, kReplacement);
}

void Decoder::putUtf8(int byte, std::string& out) {
    if (byte == kEnd) {
        if (needed_ != 0) AppendUtf8(out, kReplacement);
        needed_ = 0;
        return;
    }
    // On a first byte, C2-DF need one more byte, E0-EF two and F0-F4 three, with the low bits kept
    // in codePoint_. C0, C1, F5-FF and a stray continuation byte are errors at once. E0 and F0
    // raise the second byte's lower bound, and ED and F4 lower its upper bound, which turns away
    // overlong forms, surrogates and values above U+10FFFF.
    if (needed_ == 0) {
        if (byte < 0x80) {
            out.push_back(static_cast<char>(byte));
        } else if (byte >= 0xC2 && byte <= 0xDF) {
            needed_ = 1;
            codePoint_ = byte & 0x1F;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            if (byte == 0xE0) lower_ = 0xA0;
            if (byte == 0xED) upper_ = 0x9F;
            needed_ = 2;
            codePoint_ = byte & 0xF;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            if (byte == 0xF0) lower_ = 0x90;
            if (byte == 0xF4) upper_ = 0x8F;
            needed_ = 3;
            codePoint_ = byte & 0x7;
        } else {
            AppendUtf8(out, kReplacement);
        }
        return;
    }
    // A byte outside the allowed range ends the partial sequence with one U+FFFD and is then
    // decoded as the start of a new character, so E2 41 gives U+FFFD then "A".
    if (byte < lower_ || byte > upper_) {
        codePoint_ = 0;
        needed_ = seen_ = 0;
        lower_ = 0x80;
        upper_ = 0xBF;
        AppendUtf8(out, kReplacement);
        putUtf8(byte, out);
        return;
    }
    // Only the second byte has narrowed bounds. For E2 82 AC, codePoint_ goes 2, then (2 << 6) | 2
    // = 0x82, then (0x82 << 6) | 0x2C = 0x20AC.
    lower_ = 0x80;
    upper_ = 0xBF;
    codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
    if (++seen_ != needed_) return;
    AppendUtf8(out, codePoint_);
    codePoint_ = 0;
    needed_ = seen_ = 0;
}

// Up to three bytes wait in lead_, second_ and third_. A lead 0x81-0xFE is followed either by a
// two-byte trail or by a digit 0x30-0x39 that starts a four-byte code: lead, digit, 0x81-0xFE,
// digit.
void Decoder::putGb18030(int byte, std::string& out) {
    if (byte == kEnd) {
        if (lead_ != 0 || second_ != 0 || third_ != 0) AppendUtf8(out, kReplacement);
        lead_ = second_ = third_ = 0;
        return;
    }
    // At the fourth byte, a non-digit fails the whole code. U+FFFD replaces the lead, and the
    // second, third and current bytes are decoded again in order.
    if (third_ != 0) {
        if (byte < 0x30 || byte > 0x39) {
            const unsigned char second = second_;
            const unsigned char third = third_;
            lead_ = second_ = third_ = 0;
            AppendUtf8(out, kReplacement);
            putGb18030(second, out);
            putGb18030(third, out);
            putGb18030(byte, out);
            return;
        }
        // 0x81 0x30 0x81 0x30 is pointer 0, and 0x90 0x30 0x81 0x30 is 15 * 12600 = 189000, which
        // is U+10000.
        const std::uint32_t pointer = (lead_ - 0x81u) * (10 * 126 * 10) +
                                      (second_ - 0x30u) * (10 * 126) + (third_ - 0x81u) * 10 +
                                      static_cast<std::uint32_t>(byte) - 0x30;
        lead_ = second_ = third_ = 0;
        const char32_t c = gb18030Ranges(pointer);
        AppendUtf8(out, c == 0 ? kReplacement : c);
        return;
    }
    // A third byte outside 0x81-0xFE gives U+FFFD, and the held digit and this byte are decoded
    // again.
    if (second_ != 0) {
        if (byte >= 0x81 && byte <= 0xFE) {
            third_ = static_cast<unsigned char>(byte);
            return;
        }
        const unsigned char second = second_;
        lead_ = second_ = 0;
        AppendUtf8(out, kReplacement);
        putGb18030(second, out);
        putGb18030(byte, out);
        return;
    }
    if (lead_ != 0) {
        if (byte >= 0x30 && byte <= 0x39) {
            second_ = static_cast<unsigned char>(byte);
            return;
        }
        const unsigned lead = lead_;
        lead_ = 0;
        // A two-byte code has 190 trails per lead: 0x40-0x7E and 0x80-0xFE, with 0x7F skipped. A
        // miss gives U+FFFD, and an ASCII trail is then decoded on its own.
        if ((byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFE)) {
            const char16_t c =
                detail::gb18030Index()[(lead - 0x81) * 190 + byte - (byte < 0x7F ? 0x40 : 0x41)];
            if (c != 0) {
                AppendUtf8(out, c);
                return;
            }
        }
        AppendUtf8(out, kReplacement);
        if (isAscii(byte)) putGb18030(byte, out);
        return;
    }
    if (byte < 0x80) {
        out.push_back(static_cast<char>(byte));
    } else if (byte == 0x80) {
        AppendUtf8(out, 0x20AC);
    } else if (byte <= 0xFE) {
        lead_ = static_cast<unsigned char>(byte);
    } else {
        AppendUtf8(out, kReplacement);
    }
}

// Escapes switch jisState_ between ASCII, Roman, halfwidth katakana and a two-byte mode read
// through jis0208Index. jisOutputState_ keeps the mode to return to when an escape fails.
// jisOutput_ is set just after a recognised escape and cleared by any other byte, so two escapes
// with nothing between them are an error.
void Decoder::putIso2022Jp(int byte, std::string& out) {
    auto error = [&] { AppendUtf8(out, kReplacement); };
    switch (jisState_) {
        case Jis::Ascii:
        case Jis::Roman:
        case Jis::Katakana:
        case Jis::LeadByte:
            if (byte == 0x1B) {
                jisState_ = Jis::EscapeStart;
                return;
            }
            // The end of input in a character mode needs no error, since no character is half
            // read.
            if (byte == kEnd) return;
            jisOutput_ = false;
            if (jisState_ == Jis::Ascii) {
                // SO and SI (0x0E, 0x0F) are errors even in ASCII mode.
                if (byte < 0x80 && byte != 0x0E && byte != 0x0F) {
                    out.push_back(static_cast<char>(byte));
                    return;
                }
            } else if (jisState_ == Jis::Roman) {
                if (byte == 0x5C) {
                    AppendUtf8(out, 0x00A5);
                    return;
                }
                if (byte == 0x7E) {
                    AppendUtf8(out, 0x203E);
                    return;
                }
                if (byte < 0x80 && byte != 0x0E && byte != 0x0F) {
                    out.push_back(static_cast<char>(byte));
                    return;
                }
            } else if (jisState_ == Jis::Katakana) {
                if (byte >= 0x21 && byte <= 0x5F) {
                    AppendUtf8(out, 0xFF61 - 0x21 + byte);
                    return;
                }
            } else if (byte >= 0x21 && byte <= 0x7E) {
                // In two-byte mode, a byte 0x21-0x7E is held as the lead, and anything else is an
                // error.
                lead_ = static_cast<unsigned char>(byte);
                jisState_ = Jis::TrailByte;
                return;
            }
            error();
            return;
        case Jis::TrailByte:
            // An escape after a lone lead byte costs that lead an error, but the escape itself
            // still takes effect.
            if (byte == 0x1B) {
                jisState_ = Jis::EscapeStart;
                error();
                return;
            }
            // The pointer is (lead - 0x21) * 94 + byte - 0x21. A bad trail is used up by the
            // error. The end of input is passed on to the lead-byte state, which adds nothing
            // more.
            jisState_ = Jis::LeadByte;
            if (byte >= 0x21 && byte <= 0x7E) {
                const char16_t c = detail::jis0208Index()[(lead_ - 0x21) * 94 + byte - 0x21];
                if (c != 0) {
                    AppendUtf8(out, c);
                    return;
                }
            }
            error();
            if (byte == kEnd) putIso2022Jp(kEnd, out);
            return;
        case Jis::EscapeStart:
            // Only ESC ( and ESC $ can begin a known sequence. Anything else is an error, and the
            // byte after the ESC is decoded again in the mode from before it.
            if (byte == 0x24 || byte == 0x28) {
                lead_ = static_cast<unsigned char>(byte);
                jisState_ = Jis::Escape;
                return;
            }
            jisOutput_ = false;
            jisState_ = jisOutputState_;
            error();
            putIso2022Jp(byte, out);
            return;
        case Jis::Escape: {
            const unsigned char lead = lead_;
            lead_ = 0;
            bool known = true;
            Jis state = Jis::Ascii;
            if (lead == 0x28 && byte == 0x42) {
                state = Jis::Ascii;
            } else if (lead == 0x28 && byte == 0x4A) {
                state = Jis::Roman;
            } else if (lead == 0x28 && byte == 0x49) {
                state = Jis::Katakana;
            } else if (lead == 0x24 && (byte == 0x40 || byte == 0x42)) {
                state = Jis::LeadByte;
            } else {
                known = false;
            }
            if (known) {
                jisState_ = jisOutputState_ = state;
                const bool output = jisOutput_;
                jisOutput_ = true;
                // Two escape sequences with no character between.
                if (output) error();
                return;
            }
            // An unknown escape gives U+FFFD, and its two bytes after the ESC are decoded again in
            // the earlier mode. So ESC ( Z in ASCII mode gives U+FFFD then "(Z".
            jisOutput_ = false;
            jisState_ = jisOutputState_;
            error();
            putIso2022Jp(lead, out);
            putIso2022Jp(byte, out);
            return;
        }
    }
}

// D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. A lead surrogate not followed by a
// trail gives U+FFFD, and the unit is then taken on its own. A lone trail surrogate is U+FFFD.
void Decoder::putUtf16Unit(char32_t unit, std::string& out) {
    if (leadSurrogate_ != 0) {
        const char32_t lead = leadSurrogate_;
        leadSurrogate_ = 0;
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((lead - 0xD800) << 10) + (unit - 0xDC00));
            return;
        }
        AppendUtf8(out, kReplacement);
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        leadSurrogate_ = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
        AppendUtf8(out, kReplacement);
    } else {
        AppendUtf8(out, unit);
    }
}

// The query encodings: each encoding's encoder as the Standard writes it,
// over the inverse of its index.
namespace {

// The first pointer of each code point of an index (or the last, where
// `last` says so), from `first` on.
template <typename Index>
std::unordered_map<char32_t, std::uint32_t> pointersOf(const Index& index, std::size_t first = 0,
                                                       bool (*last)(char32_t) = nullptr) {
    // Zero entries are holes and are skipped. As the scan goes upward, emplace keeps the first
    // pointer met for each code point. For the code points `last` picks, each later pointer
    // replaces the stored one, so the last pointer wins.
    std::unordered_map<char32_t, std::uint32_t> pointers;
    for (std::size_t pointer = first; pointer < index.size(); ++pointer) {
        const char32_t c = index[pointer];
        if (c == 0) continue;
        const bool takeLast = last != nullptr && last(c);
        auto [at, inserted] = pointers.emplace(c, static_cast<std::uint32_t>(pointer));
        if (!inserted && takeLast) at->second = static_cast<std::uint32_t>(pointer);
    }
    return pointers;
}

class SingleByteQuery final : public url::QueryEncoding {
public:
    explicit SingleByteQuery(Encoding encoding) : encoding_(encoding) {}
    // Anything below 0x80 is written as itself. Any other code point takes the first of the 128
    // table entries that holds it, written as 0x80 plus its position; the result is false when no
    // entry holds it.
    bool encode(char32_t c, std::string& out) const override {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            return true;
        }
        const std::array<char16_t, 128>& table = detail::singleByteTable(encoding_);
        for (unsigned i = 0; i < 128; ++i) {
            if (table[i] == c) {
                out.push_back(static_cast<char>(0x80 + i));
                return true;
            }
        }
        return false;
    }

private:
    Encoding encoding_;
};

class Gb18030Query final : public url::QueryEncoding {
public:
    explicit Gb18030Query(bool gbk) : gbk_(gbk) {}
    // gbk_ selects GBK, where U+20AC becomes the single byte 0x80 and nothing is written in four
    // bytes. U+E5E5 is never written.
    bool encode(char32_t c, std::string& out) const override {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            return true;
        }
        if (c == 0xE5E5) return false;
        if (gbk_ && c == 0x20AC) {
            out.push_back(static_cast<char>(0x80));
            return true;
        }
        const auto& twoByte = tables().twoByte;
        if (const auto at = twoByte.find(c); at != twoByte.end()) {
            // A two-byte pointer splits into lead pointer / 190 + 0x81 and a trail with 0x7F
            // skipped. Pointer 190 gives 0x82 0x40, and pointer 253 gives 0x82 0x80.
            const std::uint32_t trail = at->second % 190;
            out.push_back(static_cast<char>(at->second / 190 + 0x81));
            out.push_back(static_cast<char>(trail + (trail < 0x3F ? 0x40 : 0x41)));
            return true;
        }
        if (gbk_) return false;
        std::uint32_t pointer = 0;
        if (c == 0xE7C7) {
            pointer = 7457;
        } else if (c >= 0x10000) {
            pointer = 189000 + (c - 0x10000);
        } else {
            const auto& fourByte = tables().fourByte;
            const auto at = fourByte.find(c);
            if (at == fourByte.end()) return false;
            pointer = at->second;
        }
        // This inverts the decoder's formula. 189000 (U+10000) splits into 15, 0, 0, 0 and is
        // written 0x90 0x30 0x81 0x30.
        out.push_back(static_cast<char>(pointer / 12600 + 0x81));
        out.push_back(static_cast<char>(pointer / 1260 % 10 + 0x30));
        out.push_back(static_cast<char>(pointer / 10 % 126 + 0x81));
        out.push_back(static_cast<char>(pointer % 10 + 0x30));
        return true;
    }

private:
    struct Tables {
        std::unordered_map<char32_t, std::uint32_t> twoByte;
        std::unordered_map<char32_t, std::uint32_t> fourByte;
    };
    // Built once on first use. The private-use pairs are added with emplace, so a code point the
    // index already maps keeps its index pointer.
    static const Tables& tables() {
        static const Tables all = [] {
            Tables tables{pointersOf(detail::gb18030Index()),
                          pointersOf(detail::gb18030FourByteIndex())};
            for (const auto& [c, pointer] : detail::gb18030PrivateUseCodes()) {
                tables.twoByte.emplace(c, pointer);
            }
            return tables;
        }();
        return all;
    }
    bool gbk_;
};

class Big5Query final : public url::QueryEncoding {
public:
    bool encode(char32_t c, std::string& out) const override {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            return true;
        }
        // The Hong Kong additions below lead 0xA1 are never written; six
        // characters written twice take their last pointer.
        static const auto pointers =
            pointersOf(detail::big5Index(), std::size_t{0xA1 - 0x81} * 157, [](char32_t code) {
                return code == 0x2550 || code == 0x255E || code == 0x2561 || code == 0x256A ||
                       code == 0x5341 || code == 0x5345;
            });
        // Starting at pointer (0xA1 - 0x81) * 157 = 5024 leaves out every pointer of leads
        // 0x81-0xA0. A found pointer splits as in the decoder, so 5024 gives lead 0xA1 and trail
        // 0x40.
        const auto at = pointers.find(c);
        if (at == pointers.end()) return false;
        const std::uint32_t trail = at->second % 157;
        out.push_back(static_cast<char>(at->second / 157 + 0x81));
        out.push_back(static_cast<char>(trail + (trail < 0x3F ? 0x40 : 0x62)));
        return true;
    }
};

// The inverse of jis0208Index, built once and shared by the EUC-JP and ISO-2022-JP encoders.
const std::unordered_map<char32_t, std::uint32_t>& jis0208Pointers() {
    static const auto pointers = pointersOf(detail::jis0208Index());
    return pointers;
}

// The Japanese encoders' common first steps: U+00A5 and U+203E are the
// bytes 0x5C and 0x7E of JIS X 0201, U+2212 the fullwidth minus.
class JapaneseQuery : public url::QueryEncoding {
protected:
    static char32_t adjusted(char32_t c) { return c == 0x2212 ? 0xFF0D : c; }
};

class EucJpQuery final : public JapaneseQuery {
public:
    bool encode(char32_t c, std::string& out) const override {
        if (c < 0x80 || c == 0xA5 || c == 0x203E) {
            out.push_back(static_cast<char>(c < 0x80 ? c : c == 0xA5 ? 0x5C : 0x7E));
            return true;
        }
        // Halfwidth katakana take the 0x8E prefix: U+FF71 gives 0x8E 0xB1.
        if (c >= 0xFF61 && c <= 0xFF9F) {
            out.push_back(static_cast<char>(0x8E));
            out.push_back(static_cast<char>(c - 0xFF61 + 0xA1));
            return true;
        }
        const auto at = jis0208Pointers().find(adjusted(c));
        // Only pointers below 94 * 94 = 8836 fit two bytes counted from 0xA1. Pointer 283 gives
        // 0xA4 0xA2, the pair the decoder reads as 283.
        if (at == jis0208Pointers().end() || at->second >= 94 * 94) return false;
        out.push_back(static_cast<char>(at->second / 94 + 0xA1));
        out.push_back(static_cast<char>(at->second % 94 + 0xA1));
        return true;
    }
};

class ShiftJisQuery final : public JapaneseQuery {
public:
    bool encode(char32_t c, std::string& out) const override {
        // Using `<=` writes U+0080 as the byte 0x80, the same byte the decoder reads as U+0080.
        if (c <= 0x80 || c == 0xA5 || c == 0x203E) {
            out.push_back(static_cast<char>(c <= 0x80 ? c : c == 0xA5 ? 0x5C : 0x7E));
            return true;
        }
        // Halfwidth katakana are the single bytes 0xA1-0xDF.
        if (c >= 0xFF61 && c <= 0xFF9F) {
            out.push_back(static_cast<char>(c - 0xFF61 + 0xA1));
            return true;
        }
        // The index less pointers 8272-8835 (the NEC selection of IBM
        // extensions, written with their IBM codes instead).
        static const auto pointers = [] {
            std::vector<char16_t> index = detail::jis0208Index();
            for (std::size_t pointer = 8272; pointer <= 8835; ++pointer) index[pointer] = 0;
            return pointersOf(index);
        }();
        const auto at = pointers.find(adjusted(c));
        if (at == pointers.end()) return false;
        // Each lead has 188 trails. Leads 0-0x1E are written from 0x81 (up to 0x9F) and the rest
        // from 0xC1 (0xE0 on). Pointer 188 gives 0x82 0x40.
        const std::uint32_t lead = at->second / 188;
        const std::uint32_t trail = at->second % 188;
        out.push_back(static_cast<char>(lead + (lead < 0x1F ? 0x81 : 0xC1)));
        out.push_back(static_cast<char>(trail + (trail < 0x3F ? 0x40 : 0x41)));
        return true;
    }
};

// ISO-2022-JP, one character at a time: each leaves the encoder in its
// ASCII state again, so a character outside ASCII is written between its
// own escape sequences.
class Iso2022JpQuery final : public JapaneseQuery {
public:
    bool encode(char32_t c, std::string& out) const override {
        // SO, SI and ESC would change the decoder's mode, so they are refused.
        if (c == 0x0E || c == 0x0F || c == 0x1B) return false;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            return true;
        }
        if (c == 0xA5 || c == 0x203E) {
            out.append("\x1B(J");
            out.push_back(c == 0xA5 ? '\x5C' : '\x7E');
            out.append("\x1B(B");
            return true;
        }
        // Halfwidth katakana are written as their fullwidth forms. U+FF61 becomes kKatakana[0],
        // U+3002, which is then looked up in jis0208Index.
        if (c >= 0xFF61 && c <= 0xFF9F) c = kKatakana[c - 0xFF61];
        const auto at = jis0208Pointers().find(adjusted(c));
        // The bytes are 0x21 plus the pointer's quotient and remainder by 94, so pointer 283 gives
        // 0x24 0x22 between ESC $ B and ESC ( B.
        if (at == jis0208Pointers().end() || at->second >= 94 * 94) return false;
        out.append("\x1B$B");
        out.push_back(static_cast<char>(at->second / 94 + 0x21));
        out.push_back(static_cast<char>(at->second % 94 + 0x21));
        out.append("\x1B(B");
        return true;
    }

private:
    // Index iso-2022-jp-katakana: the halfwidth katakana as their fullwidth
    // forms.
    static constexpr char16_t kKatakana[63] = {
        0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,
        0x30E3, 0x30E5, 0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB,
        0x30AD, 0x30AF, 0x30B1, 0x30B3, 0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1,
        0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC, 0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5,
        0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4, 0x30E6, 0x30E8, 0x30E9,
        0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x309B, 0x309C,
    };
};

class EucKrQuery final : public url::QueryEncoding {
public:
    bool encode(char32_t c, std::string& out) const override {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            return true;
        }
        static const auto pointers = pointersOf(detail::eucKrIndex());
        const auto at = pointers.find(c);
        if (at == pointers.end()) return false;
        // The lead is pointer / 190 + 0x81 and the trail is the remainder plus 0x41, the inverse
        // of the decoder's pointer.
        out.push_back(static_cast<char>(at->second / 190 + 0x81));
        out.push_back(static_cast<char>(at->second % 190 + 0x41));
        return true;
    }
};

}  // namespace

// Each encoder below is a function-local static built on the first call. The UTF-16 encodings and
// the replacement encoding write queries as UTF-8.
const url::QueryEncoding& queryEncodingFor(Encoding encoding) {
    switch (encoding) {
        case Encoding::Utf8:
        case Encoding::Utf16Be:
        case Encoding::Utf16Le:
        case Encoding::Replacement:
            return url::utf8Encoding();
        case Encoding::Gbk: {
            static const Gb18030Query query(true);
            return query;
        }
        case Encoding::Gb18030: {
            static const Gb18030Query query(false);
            return query;
        }
        case Encoding::Big5: {
            static const Big5Query query;
            return query;
        }
        case Encoding::EucJp: {
            static const EucJpQuery query;
            return query;
        }
        case Encoding::Iso2022Jp: {
            static const Iso2022JpQuery query;
            return query;
        }
        case Encoding::ShiftJis: {
            static const ShiftJisQuery query;
            return query;
        }
        case Encoding::EucKr: {
            static const EucKrQuery query;
            return query;
        }
        default:
            break;
    }
    // One per single-byte encoding, x-user-defined among them.
    static const auto queries = [] {
        std::vector<SingleByteQuery> all;
        for (int i = 0; i <= static_cast<int>(Encoding::XUserDefined); ++i) {
            all.emplace_back(static_cast<Encoding>(i));
        }
        return all;
    }();
    // The vector is indexed by the enum's value, so any encoding that reaches here must have a
    // value from 0 to XUserDefined. Entries built for the encodings returned above are never
    // reached, and building one only stores its enum.
    return queries[static_cast<std::size_t>(encoding)];
}

}  // namespace vlmk::html
