#include "cli/entry_stream.h"

#include <new>

#include "cli/entry_names.h"
#include "cli/folder_entries.h"
#include "platform/failure.h"

namespace vlmk {
namespace {

// Entries of the command line looked up together, at most.
constexpr std::size_t kBatchEntries = 4096;

}  // namespace

EntryStream::EntryStream(const std::vector<EntryInput>& inputs, int input, const FileSystem& files)
    : inputs_(inputs), files_(files) {
    lists_.resize(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (inputs[i].kind == EntryInput::Kind::List) {
            lists_[i] = std::make_unique<ListFile>(inputs[i].text, input);
        }
    }
}

EntryStream::~EntryStream() = default;

std::string EntryStream::textAt(int position) const {
    if (position < first_ || position > known()) throw Failure("Subscript out of range");
    return window_[static_cast<std::size_t>(position - first_)];
}

bool EntryStream::reach(int position) {
    // The run has no more use for the entries before `position`.
    while (first_ < position && !window_.empty()) {
        window_.pop_front();
        ++first_;
    }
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
    if (position < first_) return std::nullopt;
    while (known() < position && pull(false)) {
    }
    if (known() < position) return std::nullopt;
    return window_[static_cast<std::size_t>(position - first_)];
}

// Reads the next piece of the inputs: the command line's entries up to the
// next list, or one block of the list at hand (waiting for its writer only
// with `wait`). Returns false when nothing could be read (nothing there
// without waiting, or the entries are over).
bool EntryStream::pull(bool wait) {
    if (ended_ || stopped_) return false;
    std::vector<std::string> batch;
    EntryOrigin origin = EntryOrigin::CommandLine;
    bool moved = false;
    try {
        while (next_ < inputs_.size() && batch.size() < kBatchEntries) {
            if (inputs_[next_].kind == EntryInput::Kind::Entry) {
                batch.push_back(inputs_[next_++].text);
                moved = true;
                continue;
            }
            // A list is read on its own, so a batch never waits for it.
            if (!batch.empty()) break;
            origin = EntryOrigin::List;
            const ListFile::Read read = lists_[next_]->read(
                wait, [&](std::string&& entry) { batch.push_back(std::move(entry)); });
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
    // The entries before a failure still come before it.
    add(batch, origin);
    if (!stopped_ && next_ == inputs_.size()) ended_ = true;
    return moved || stopped_;
}

void EntryStream::add(std::vector<std::string>& batch, EntryOrigin origin) {
    if (batch.empty()) return;
    std::vector<std::size_t> refused;
    try {
        refused = ResolveEntryNames(batch, origin);
    } catch (const CurrentFolderUnknown& failure) {
        stopped_ = std::string("cannot determine the current folder: ") + failure.what();
        return;
    }
    try {
        std::vector<std::string> one;
        auto nextRefused = refused.begin();
        for (std::size_t i = 0; i < batch.size(); ++i) {
            std::string& entry = batch[i];
            if (nextRefused != refused.end() && *nextRefused == i) {
                ++nextRefused;
                notes_.push_back({known() + 1, std::move(entry), true});
                continue;
            }
            if (entry.front() != '/') {
                window_.push_back(std::move(entry));
                continue;
            }
            const int at = known() + 1;
            one.assign(1, std::move(entry));
            const bool read = ExpandFolderEntries(
                one, files_, [&](const std::string& line) { notes_.push_back({at, line, false}); });
            if (!read) foldersRead_ = false;
            for (std::string& file : one) window_.push_back(std::move(file));
        }
    } catch (const std::bad_alloc&) {
        stopped_ = "out of memory reading the entries";
    }
}

}  // namespace vlmk
