// Memory for uriparser's work on one value: the library makes and frees
// many small pieces, which come here from a few blocks and are given back
// all at once (reset) rather than one by one.
#pragma once

#include <uriparser/Uri.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace vlmk {

// Gives uriparser a UriMemoryManager whose callbacks reach this arena through userData. Pieces
// come from blocks taken in turn, free does nothing, and memory comes back only through reset or
// when the arena is destroyed.
class UriArena {
public:
    UriArena() {
        manager_.malloc = [](UriMemoryManager* m, std::size_t size) {
            return static_cast<UriArena*>(m->userData)->take(size);
        };
        manager_.calloc = [](UriMemoryManager* m, std::size_t count, std::size_t size) -> void* {
            // Refuses with nullptr when count times size would overflow, for example count
            // SIZE_MAX/2+1 with size 2, instead of taking a wrapped, too small piece.
            if (size != 0 && count > SIZE_MAX / size) return nullptr;
            void* p = static_cast<UriArena*>(m->userData)->take(count * size);
            if (p != nullptr) std::memset(p, 0, count * size);
            return p;
        };
        // Resizing never grows a piece in place: the data moves to a fresh piece and the old one
        // stays in its block until reset.
        manager_.realloc = [](UriMemoryManager* m, void* old, std::size_t size) {
            return static_cast<UriArena*>(m->userData)->resize(old, size);
        };
        manager_.reallocarray = [](UriMemoryManager* m, void* old, std::size_t count,
                                   std::size_t size) -> void* {
            if (size != 0 && count > SIZE_MAX / size) return nullptr;
            return static_cast<UriArena*>(m->userData)->resize(old, count * size);
        };
        manager_.free = [](UriMemoryManager*, void*) {};
        // The callbacks find the arena through this pointer, which is why copying is deleted: a
        // copy's manager would still point at the original.
        manager_.userData = this;
    }
    UriArena(const UriArena&) = delete;
    UriArena& operator=(const UriArena&) = delete;

    UriMemoryManager* manager() { return &manager_; }
    // Gives back everything taken; keeps the first block.
    void reset() {
        // Pieces handed out before a reset must not be used after it, since the first block is
        // written over from its start.
        if (blocks_.size() > 1) blocks_.resize(1);
        used_ = 0;
    }

private:
    static constexpr std::size_t kBlock = 64u << 10;
    static constexpr std::size_t kAlign = alignof(std::max_align_t);

    // Each piece is preceded by its size, for resize.
    void* take(std::size_t size) {
        // One kAlign unit of header for the size, plus the size rounded up to kAlign; with kAlign
        // 16, a request of 20 bytes uses 16 + 32 = 48.
        const std::size_t need = kAlign + (size + kAlign - 1) / kAlign * kAlign;
        if (blocks_.empty() || used_ + need > blockSize_) {
            // A piece larger than 64 KiB gets a block of exactly its own need; whatever space was
            // left in the previous block is abandoned.
            blockSize_ = std::max(kBlock, need);
            blocks_.push_back(std::make_unique_for_overwrite<std::max_align_t[]>(
                blockSize_ / sizeof(std::max_align_t) + 1));
            used_ = 0;
        }
        auto* at = reinterpret_cast<unsigned char*>(blocks_.back().get()) + used_;
        used_ += need;
        std::memcpy(at, &size, sizeof size);
        // Skipping a whole kAlign header keeps the returned pointer aligned like the block itself.
        return at + kAlign;
    }
    void* resize(void* old, std::size_t size) {
        void* fresh = take(size);
        if (old != nullptr) {
            std::size_t oldSize = 0;
            std::memcpy(&oldSize, static_cast<unsigned char*>(old) - kAlign, sizeof oldSize);
            // Copies only as much as both pieces hold, so shrinking truncates and growing leaves
            // the tail uninitialised.
            std::memcpy(fresh, old, std::min(oldSize, size));
        }
        return fresh;
    }

    UriMemoryManager manager_{};
    std::vector<std::unique_ptr<std::max_align_t[]>> blocks_;
    std::size_t blockSize_ = 0;
    std::size_t used_ = 0;
};

}  // namespace vlmk
