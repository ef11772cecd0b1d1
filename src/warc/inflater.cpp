/*
 * Wraps ISA-L's inflate_state for streaming inflate. start() resets the state and picks the gzip,
 * zlib or raw wrapper. inflate() aims ISA-L at the caller's input and output and reports bytes
 * taken and given. It also keeps the last input bytes taken, since ISA-L may stop a stream inside
 * bytes it buffered from earlier calls.
 */
#include "warc/inflater.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstdint>

namespace vlmk::warc {

// Starts as gzip, so a new Inflater works without a call to start().
Inflater::Inflater() : state_(std::make_unique<inflate_state>()) { start(Format::Gzip); }

Inflater::~Inflater() = default;

// More than ISA-L buffers: its header buffer and its bit buffer.
constexpr std::size_t kHistory = 1024;

void Inflater::start(Format format) {
    format_ = format;
    history_.clear();
    givenBack_.clear();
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
    // Both sizes are capped at 2^30; the caller gets a smaller `used` and calls again.
    capacity = std::min(capacity, kMost);
    inflate_state& state = *state_;
    state.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(in.data()));
    state.avail_in = static_cast<std::uint32_t>(in.size());
    state.next_out = reinterpret_cast<std::uint8_t*>(out);
    state.avail_out = static_cast<std::uint32_t>(capacity);
    const int result = isal_inflate(&state);
    written = capacity - state.avail_out;
    givenBack_.clear();
    // avail_in above what was given means ISA-L handed back bytes it had buffered from earlier
    // calls; only those still in history_ can be given back.
    if (state.avail_in > in.size()) {
        // The stream ended before `in`.
        const std::size_t back = std::min<std::size_t>(state.avail_in - in.size(), history_.size());
        givenBack_ = history_.substr(history_.size() - back);
        used = 0;
    } else {
        used = in.size() - state.avail_in;
        // E.g. 5000 bytes used: only the last 1024 of them are kept.
        if (used >= kHistory) {
            history_.assign(in.substr(used - kHistory, kHistory));
        } else {
            history_.append(in.substr(0, used));
            if (history_.size() > kHistory) history_.erase(0, history_.size() - kHistory);
        }
    }
    if (result < 0 || result == ISAL_NEED_DICT) return Status::Damaged;
    // Room and input left, yet nothing done: a stream ISA-L cannot go on with.
    if (used == 0 && written == 0 && !in.empty() && capacity > 0 &&
        state.block_state != ISAL_BLOCK_FINISH) {
        return Status::Damaged;
    }
    return state.block_state == ISAL_BLOCK_FINISH ? Status::Ended : Status::Going;
}

}  // namespace vlmk::warc
