#include "cli/entry_stream.h"

#include <algorithm>
#include <new>
#include <span>

#include "cli/entry_names.h"
#include "cli/folder_entries.h"
#include "platform/failure.h"

namespace vlmk {
namespace {

// Entries of the command line looked up together, at most: the first batch
// is small, so that the workers have documents to read within a few
// microseconds of the start, and each of the next four times larger, up to
// kBatchEntries, so that the workers read the documents of one batch while
// the run thread looks up the next, and a folder named by many entries is
// listed a few times only.
constexpr std::size_t kFirstBatchEntries = 64;
constexpr std::size_t kBatchEntries = 65536;
// The memory of an entry longer than this is given back once it is passed,
// rather than kept for the next entries.
constexpr std::size_t kKeptEntryBytes = 4096;

void forget(std::string& text) {
    if (text.capacity() > kKeptEntryBytes) std::string().swap(text);
}

}  // namespace

EntryStream::EntryStream(const std::vector<EntryInput>& inputs, int input, const FileSystem& files)
    : inputs_(inputs), files_(files), batchLimit_(kFirstBatchEntries) {
    lists_.resize(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (inputs[i].kind == EntryInput::Kind::List) {
            lists_[i] = std::make_unique<ListFile>(inputs[i].text, input);
        }
    }
}

EntryStream::~EntryStream() = default;

const std::string& EntryStream::at(int position) const {
    const std::size_t offset = static_cast<std::size_t>(position - first_);
    return window_[(head_ + offset) & (window_.size() - 1)];
}

// Appends an entry to the ring, which doubles when full; `entry` gets the
// memory of the string it replaces there.
void EntryStream::hold(std::string& entry) {
    if (held_ == window_.size()) {
        std::vector<std::string> larger(std::max<std::size_t>(64, 2 * window_.size()));
        for (std::size_t k = 0; k < held_; ++k) {
            larger[k] = std::move(window_[(head_ + k) & (window_.size() - 1)]);
        }
        window_ = std::move(larger);
        head_ = 0;
    }
    window_[(head_ + held_) & (window_.size() - 1)].swap(entry);
    ++held_;
}

// Drops the entry at position first_.
void EntryStream::drop() {
    forget(window_[head_]);
    head_ = (head_ + 1) & (window_.size() - 1);
    --held_;
    ++first_;
}

std::string EntryStream::textAt(int position) const {
    if (position < first_ || position > known()) throw Failure("Subscript out of range");
    return at(position);
}

void EntryStream::copyTextAt(int position, std::string& text) const {
    if (position < first_ || position > known()) throw Failure("Subscript out of range");
    text.assign(at(position));
}

bool EntryStream::reach(int position) {
    // The run has no more use for the entries before `position`.
    while (first_ < position && held_ > 0) drop();
    while (known() < position && !ended_ && !stopped_) {
        if (pull(false)) continue;
        if (hooks_.waiting) hooks_.waiting();
        pull(true);
    }
    // The folders whose files come now, or would have come.
    while (!notes_.empty() && notes_.front().at <= position) {
        const Note note = std::move(notes_.front());
        notes_.pop_front();
        const auto& hook = note.refused ? hooks_.refused : hooks_.say;
        if (hook) hook(note.text);
    }
    if (known() >= position) return true;
    if (stopped_) throw EntriesStopped{*stopped_};
    return false;
}

std::optional<std::string> EntryStream::ahead(int position) {
    std::string text;
    if (!copyAhead(position, text)) return std::nullopt;
    return text;
}

bool EntryStream::copyAhead(int position, std::string& text) {
    if (position < first_) return false;
    while (known() < position && pull(false)) {
    }
    if (known() < position) return false;
    text.assign(at(position));
    return true;
}

// Reads the next piece of the inputs: the command line's entries up to the
// next list, or one block of the list at hand (waiting for its writer only
// with `wait`). Returns false when nothing could be read (nothing there
// without waiting, or the entries are over).
bool EntryStream::pull(bool wait) {
    if (ended_ || stopped_) return false;
    std::size_t count = 0;
    auto take = [&](std::string_view entry) {
        if (count == batch_.size()) batch_.emplace_back();
        batch_[count++].assign(entry);
    };
    EntryOrigin origin = EntryOrigin::CommandLine;
    bool moved = false;
    const std::size_t most = batchLimit_;
    try {
        while (next_ < inputs_.size() && count < most) {
            if (inputs_[next_].kind == EntryInput::Kind::Entry) {
                take(inputs_[next_++].text);
                moved = true;
                continue;
            }
            // A list is read on its own, so a batch never waits for it.
            if (count > 0) break;
            origin = EntryOrigin::List;
            const ListFile::Read read =
                lists_[next_]->read(wait, [&](std::string&& entry) { take(entry); });
            if (read == ListFile::Read::Nothing) break;
            moved = true;
            if (read == ListFile::Read::Block) break;
            lists_[next_++].reset();
        }
    } catch (const Failure& failure) {
        stopped_ = std::string("cannot read list ") + failure.what();
    } catch (const std::bad_alloc&) {
        stopped_ = "out of memory reading the entries";
    }
    if (origin == EntryOrigin::CommandLine && count > 0) {
        batchLimit_ = std::min(kBatchEntries, 4 * batchLimit_);
    }
    // The entries before a failure still come before it.
    add(count, origin);
    if (!stopped_ && next_ == inputs_.size()) ended_ = true;
    return moved || stopped_;
}

// Takes the first `count` entries of the batch.
void EntryStream::add(std::size_t count, EntryOrigin origin) {
    if (count == 0) return;
    const std::span<std::string> batch(batch_.data(), count);
    if (types_.size() < count) types_.resize(count);
    std::vector<std::size_t> refused;
    try {
        refused = ResolveEntryNames(batch, origin, std::span(types_.data(), count), &listings_);
    } catch (const CurrentFolderUnknown& failure) {
        stopped_ = std::string("cannot determine the current folder: ") + failure.what();
        return;
    }
    try {
        auto nextRefused = refused.begin();
        for (std::size_t i = 0; i < count; ++i) {
            std::string& entry = batch[i];
            if (nextRefused != refused.end() && *nextRefused == i) {
                ++nextRefused;
                notes_.push_back({known() + 1, entry, true});
            } else if (entry.empty() || entry.front() != '/' || types_[i] == EntryType::NoFolder) {
                // A web address, or a local name the look-ups found to be no folder.
                hold(entry);
            } else {
                const int at = known() + 1;
                folderFiles_.assign(1, entry);
                const bool read =
                    ExpandFolderEntries(folderFiles_, files_, [&](const std::string& line) {
                        notes_.push_back({at, line, false});
                    });
                if (!read) foldersRead_ = false;
                for (std::string& file : folderFiles_) hold(file);
            }
            forget(entry);
        }
    } catch (const std::bad_alloc&) {
        stopped_ = "out of memory reading the entries";
    }
}

}  // namespace vlmk
