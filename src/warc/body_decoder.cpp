/*
 * Undoes an HTTP payload's transfer and content codings as its bytes arrive. feed() sends chunked
 * payloads through chunked(), which strips the size lines and hands chunk data to decode(); plain
 * payloads go straight to decode(). decode() looks at the first two payload bytes once to choose
 * between passing bytes on and inflating them, and inflate() drains the Inflater into `out`.
 * start() resets every state field and must be called before each payload; the Inflater and its
 * output buffer are made on first need and kept for later payloads.
 */
#include "warc/body_decoder.h"

#include <algorithm>
#include <cstdint>

namespace vlmk::warc {
namespace {

// Output block for one Inflater call; a block filled to the brim may mean more output is waiting.
constexpr std::size_t kBuffer = std::size_t{64} * 1024;
// A first size line longer than this (extensions included) is no chunk's.
constexpr std::size_t kFirstLineLimit = 256;

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A zlib header: method 8 in the low nibble, window code at most 7, and the two bytes read
// big-endian are a multiple of 31, e.g. 0x78 0x9C gives 30876 = 31 × 996.
bool zlibHeader(unsigned char first, unsigned char second) {
    return (first & 0x0F) == 8 && (first >> 4) <= 7 && ((first << 8) | second) % 31 == 0;
}

}  // namespace

// The first size line is recorded only for chunked payloads, so that it can be handed on as
// payload if it proves malformed.
void BodyDecoder::start(bool chunked, Coding coding) {
    chunk_ = chunked ? Chunk::Size : Chunk::Plain;
    firstLine_ = chunked;
    firstLineBytes_.clear();
    size_ = 0;
    sizeDigits_ = false;
    lastChunk_ = false;
    coding_ = coding;
    decode_ = coding == Coding::None ? Decode::Pass : Decode::Sniff;
    sniffed_.clear();
}

bool BodyDecoder::feed(std::string_view bytes, const Out& out) {
    if (bytes.empty()) return true;
    if (chunk_ == Chunk::Plain) return decode(bytes, out);
    return chunked(bytes, out);
}

// Takes one byte of a size line; returns false when the line is malformed.
// The line ends in LF; a CR before it, like anything in extensions, is
// passed over.
bool BodyDecoder::sizeLine(char c) {
    if (chunk_ == Chunk::Extension) {
        if (c == '\n') chunk_ = lastChunk_ ? Chunk::Done : Chunk::Data;
        return true;
    }
    const int digit = hexValue(c);
    if (digit >= 0) {
        // Any of the top eight bits set means one more hex digit would overflow 64 bits, so the
        // line is refused.
        if (size_ >> 56) return false;
        size_ = size_ * 16 + static_cast<unsigned>(digit);
        sizeDigits_ = true;
        return true;
    }
    // A separator before any hex digit, or any other non-hex byte, makes the line malformed.
    if (!sizeDigits_) return false;
    if (c != ';' && c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    // Size 0 is the last chunk: after its line the decoder goes to Done, and any trailer is
    // ignored.
    lastChunk_ = size_ == 0;
    chunk_ = c == '\n' ? (lastChunk_ ? Chunk::Done : Chunk::Data) : Chunk::Extension;
    return true;
}

bool BodyDecoder::chunked(std::string_view bytes, const Out& out) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        switch (chunk_) {
            case Chunk::Size:
            case Chunk::Extension: {
                const char c = bytes[at++];
                if (firstLine_) {
                    firstLineBytes_.push_back(c);
                    // E.g. a payload starting "<html>" fails on '<' at once; the byte, kept in
                    // firstLineBytes_, is then decoded ahead of the rest of this block.
                    if (!sizeLine(c) || firstLineBytes_.size() > kFirstLineLimit) {
                        // Not chunked after all: the payload is its bytes.
                        chunk_ = Chunk::Plain;
                        firstLine_ = false;
                        std::string seen = std::move(firstLineBytes_);
                        return decode(seen, out) && decode(bytes.substr(at), out);
                    }
                    if (chunk_ == Chunk::Data || chunk_ == Chunk::Done) {
                        firstLine_ = false;
                        firstLineBytes_.clear();
                    }
                } else if (!sizeLine(c)) {
                    // A malformed size line after the first ends the payload there.
                    chunk_ = Chunk::Done;
                }
                break;
            }
            case Chunk::Data: {
                // size_ may exceed size_t on 32-bit builds, so the minimum is taken in 64 bits
                // before the cast.
                const std::size_t take =
                    static_cast<std::size_t>(std::min<std::uint64_t>(size_, bytes.size() - at));
                if (!decode(bytes.substr(at, take), out)) return false;
                at += take;
                size_ -= take;
                if (size_ == 0) chunk_ = Chunk::DataEnd;
                break;
            }
            // Passes one optional CR and then an LF; any other byte is left in place to start the
            // next size line.
            case Chunk::DataEnd: {
                const char c = bytes[at];
                if (c == '\r') {
                    ++at;
                    break;
                }
                if (c == '\n') ++at;
                chunk_ = Chunk::Size;
                size_ = 0;
                sizeDigits_ = false;
                break;
            }
            case Chunk::Done:
            case Chunk::Plain:
                return true;
        }
    }
    return true;
}

bool BodyDecoder::decode(std::string_view bytes, const Out& out) {
    if (bytes.empty()) return true;
    switch (decode_) {
        case Decode::Pass:
            return out(bytes);
        case Decode::Done:
            return true;
        case Decode::Sniff: {
            // The first two bytes tell a coded payload from one stored decoded.
            const std::size_t take = std::min<std::size_t>(2 - sniffed_.size(), bytes.size());
            sniffed_.append(bytes.substr(0, take));
            bytes.remove_prefix(take);
            if (sniffed_.size() < 2) return true;
            const auto first = static_cast<unsigned char>(sniffed_[0]);
            const auto second = static_cast<unsigned char>(sniffed_[1]);
            Inflater::Format format = Inflater::Format::Gzip;
            if (coding_ == Coding::Gzip) {
                // A gzip payload without the magic bytes 1F 8B is taken as stored decoded and
                // passed on.
                decode_ = first == 0x1F && second == 0x8B ? Decode::Inflate : Decode::Pass;
            } else {
                // deflate is inflated either with a zlib wrapper or as raw deflate, chosen by the
                // header test.
                format = zlibHeader(first, second) ? Inflater::Format::Zlib : Inflater::Format::Raw;
                decode_ = Decode::Inflate;
            }
            if (decode_ == Decode::Inflate) {
                if (!inflater_) inflater_ = std::make_unique<Inflater>();
                if (!buffer_) buffer_ = std::make_unique<char[]>(kBuffer);
                inflater_->start(format);
            }
            // The sniffed bytes are run again under the chosen state, then the rest of this block.
            std::string start = std::move(sniffed_);
            sniffed_.clear();
            return decode(start, out) && decode(bytes, out);
        }
        case Decode::Inflate:
            return inflate(bytes, out);
    }
    return true;
}

bool BodyDecoder::inflate(std::string_view bytes, const Out& out) {
    for (;;) {
        std::size_t used = 0;
        std::size_t written = 0;
        const Inflater::Status status =
            inflater_->inflate(bytes, buffer_.get(), kBuffer, used, written);
        bytes.remove_prefix(used);
        if (written > 0 && !out(std::string_view(buffer_.get(), written))) return false;
        // Ended and Damaged both end the payload; later bytes, including another gzip member, are
        // dropped.
        if (status != Inflater::Status::Going) {
            decode_ = Decode::Done;
            return true;
        }
        // Input used up and the buffer not filled: no more output is waiting.
        if (bytes.empty() && written < kBuffer) return true;
    }
}

}  // namespace vlmk::warc
