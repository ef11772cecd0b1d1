#include "warc/inflater.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstdint>

namespace vlmk::warc {

Inflater::Inflater() : state_(std::make_unique<inflate_state>()) { start(Format::Gzip); }

Inflater::~Inflater() = default;

void Inflater::start(Format format) {
    format_ = format;
    isal_inflate_init(state_.get());
    state_->crc_flag = format == Format::Gzip   ? ISAL_GZIP
                       : format == Format::Zlib ? ISAL_ZLIB
                                                : ISAL_DEFLATE;
}

Inflater::Status Inflater::inflate(std::string_view in, char* out, std::size_t capacity,
                                   std::size_t& used, std::size_t& written) {
    // ISA-L counts in 32 bits.
    constexpr std::size_t kMost = std::size_t{1} << 30;
    in = in.substr(0, std::min(in.size(), kMost));
    capacity = std::min(capacity, kMost);
    inflate_state& state = *state_;
    state.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(in.data()));
    state.avail_in = static_cast<std::uint32_t>(in.size());
    state.next_out = reinterpret_cast<std::uint8_t*>(out);
    state.avail_out = static_cast<std::uint32_t>(capacity);
    const int result = isal_inflate(&state);
    used = in.size() - state.avail_in;
    written = capacity - state.avail_out;
    if (result < 0 || result == ISAL_NEED_DICT) return Status::Damaged;
    // Room and input left, yet nothing done: a stream ISA-L cannot go on with.
    if (used == 0 && written == 0 && !in.empty() && capacity > 0 &&
        state.block_state != ISAL_BLOCK_FINISH) {
        return Status::Damaged;
    }
    return state.block_state == ISAL_BLOCK_FINISH ? Status::Ended : Status::Going;
}

}  // namespace vlmk::warc
