// UTF-8 and UTF-16 as the settings file's text needs them: its values
// escape UTF-16 code units, the file itself holds UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vlmk::ini {

inline constexpr char16_t kReplacement = 0xFFFD;

// UTF-8 into UTF-16 code units, fed in pieces: a sequence cut between two
// pieces is finished by the next one; one U+FFFD per malformed sequence.
class Utf8Decoder {
public:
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
            start(byte & 0x1F, 1, 0x80, 0xBF);
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            start(byte & 0x0F, 2, byte == 0xE0 ? 0xA0 : 0x80, byte == 0xED ? 0x9F : 0xBF);
        } else if (byte >= 0xF0 && byte <= 0xF4) {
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

// `text` as UTF-16; each malformed sequence becomes one U+FFFD.
std::u16string toUtf16(std::string_view text);

// UTF-16 into UTF-8; a surrogate without its partner becomes "?".
std::string toUtf8(std::u16string_view units);

}  // namespace vlmk::ini
