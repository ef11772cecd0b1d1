// The one slot through which the program opens its text files (the address
// list, the saved results): while one command holds it, another command's
// open fails. Only the command that took the slot gives it back, when its
// lease ends.
//
// Thread rules: used on the window's thread only.
#pragma once

#include <utility>

#include "platform/failure.h"

namespace vlmk {

// The description of an open while the slot is taken.
inline constexpr const char* kFileAlreadyOpen = "File already open";

class TextFileSlot {
public:
    // Holds the slot until it is destroyed (or moved from and that one is).
    class Lease {
    public:
        Lease(Lease&& other) noexcept : slot_(std::exchange(other.slot_, nullptr)) {}
        Lease& operator=(Lease&&) = delete;
        Lease(const Lease&) = delete;
        ~Lease() {
            if (slot_ != nullptr) slot_->taken_ = false;
        }

    private:
        friend class TextFileSlot;
        explicit Lease(TextFileSlot* slot) : slot_(slot) {}
        TextFileSlot* slot_;
    };

    TextFileSlot() = default;
    TextFileSlot(const TextFileSlot&) = delete;
    TextFileSlot& operator=(const TextFileSlot&) = delete;

    // Takes the slot; throws vlmk::Failure("File already open") when another
    // lease holds it (that lease keeps it).
    [[nodiscard]] Lease take() {
        if (taken_) throw Failure(kFileAlreadyOpen);
        taken_ = true;
        return Lease(this);
    }

    bool taken() const { return taken_; }

private:
    bool taken_ = false;
};

}  // namespace vlmk
