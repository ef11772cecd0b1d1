// The tool's entries as the run takes them: the entries of the command line
// and the lines of its -l lists, in command-line order, read as the run goes
// rather than before it (an EntrySource, engine/run_host.h).
//
// What is read goes through the steps a whole command line would: empty
// lines are dropped, relative names made absolute (entry_names.h) a batch of
// what has been read at a time, and folders replaced by the files of their
// trees (folder_entries.h). A folder that cannot be read is named when the
// run reaches the place of its files, and an entry of the command line
// refused as naming nothing (entry_names.h) when it reaches the entry's
// place, so messages keep their order however far the lists were read
// ahead.
//
// Reading: reach() reads until its entry is known, waiting for a list's
// writer when it must (after Hooks::waiting, so the rows found so far can go
// out first); ahead() takes only what a list holds already, never waiting for
// its writer. A list that cannot be read, a refused line (a NUL byte, more
// than 1 MiB) or an unknown current folder stops the entries at that place:
// reach() of the position after the last entry before it throws
// EntriesStopped.
//
// Bounds: it holds the entries from the position reached to the furthest one
// asked for ahead, the rest of one block of a list (or of one batch of the
// command line's entries), and the files of a folder it expanded; never more
// of a list however long it is.
//
// Thread rules: one thread.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/arguments.h"
#include "cli/entry_names.h"
#include "cli/list_file.h"
#include "engine/run_host.h"
#include "platform/filesystem.h"

namespace vlmk {

// The entries cannot go on (see above): `message` is the tool's one-line
// text, such as "cannot read list FILE, line 3: an entry holding a NUL byte".
// Not a std::exception, so it abandons the run (engine/run_host.h).
struct EntriesStopped {
    std::string message;
};

class EntryStream final : public EntrySource {
public:
    struct Hooks {
        // A line naming a folder that could not be read, with its line feed.
        std::function<void(const std::string& line)> say;
        // An entry of the command line refused as naming nothing
        // (entry_names.h), where it stood.
        std::function<void(const std::string& entry)> refused;
        // The stream is about to wait for a list's writer.
        std::function<void()> waiting;
    };

    // `inputs` and `files` must outlive the stream; "-" lists read the
    // descriptor `input`. Opens every list that is not a FIFO; throws
    // vlmk::Failure naming the list ("NAME: reason") when one cannot be
    // opened or is a folder.
    EntryStream(const std::vector<EntryInput>& inputs, int input, const FileSystem& files);
    ~EntryStream() override;

    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

    // InputList: count() is the last position known; textAt() gives the
    // entries from the position reached to that one.
    int count() const override { return known(); }
    std::string textAt(int position) const override;
    // EntrySource
    bool reach(int position) override;
    std::optional<std::string> ahead(int position) override;
    int total() const override { return ended_ ? known() : -1; }
    bool copyAhead(int position, std::string& text) override;
    void copyTextAt(int position, std::string& text) const override;

    // False once a folder could not be read (or its walk failed).
    bool foldersRead() const { return foldersRead_; }
    // The entries held now.
    std::size_t held() const { return held_; }

private:
    int known() const { return first_ + static_cast<int>(held_) - 1; }
    const std::string& at(int position) const;
    bool pull(bool wait);
    void add(std::size_t count, EntryOrigin origin);
    void hold(std::string& entry);
    void drop();

    const std::vector<EntryInput>& inputs_;
    const FileSystem& files_;
    // The list of each input that is a list, until it has ended.
    std::vector<std::unique_ptr<ListFile>> lists_;
    std::size_t next_ = 0;  // the input at hand
    // The entries held, from position first_ on: a ring of held_ strings
    // from head_ on, whose memory later entries use again.
    std::vector<std::string> window_;
    std::size_t head_ = 0;
    std::size_t held_ = 0;
    int first_ = 1;
    // The batch being read, with what the look-ups said of each; kept from
    // one batch to the next for the memory of its strings.
    std::vector<std::string> batch_;
    std::vector<EntryType> types_;
    FolderListings listings_;
    // Command-line entries in the next batch, at most.
    std::size_t batchLimit_;
    // The files of a folder entry.
    std::vector<std::string> folderFiles_;
    // Folder failures and refused entries, each with the position of the
    // entry it comes before.
    struct Note {
        int at;
        std::string text;  // the line of a folder failure, or the entry refused
        bool refused;
    };
    std::deque<Note> notes_;
    bool ended_ = false;
    std::optional<std::string> stopped_;
    bool foldersRead_ = true;
    Hooks hooks_;
};

}  // namespace vlmk
