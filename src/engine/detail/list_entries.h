// The window's input list as the entries of a run: its count is taken once,
// at the start of the walk (step 108), and every text is read from the list
// when it is asked for, so an entry the user changes before its turn is read
// as it then is.
#pragma once

#include "engine/run_host.h"

namespace vlmk {

class ListEntries final : public EntrySource {
public:
    // `list` must outlive this object.
    explicit ListEntries(const InputList& list) : list_(list) {}

    int count() const override { return list_.count(); }
    std::string textAt(int position) const override { return list_.textAt(position); }

    void begin() override;
    // Before begin(): whether the list holds `position` now.
    bool reach(int position) override { return position <= (begun_ ? count_ : list_.count()); }
    std::optional<std::string> ahead(int position) override;
    int total() const override { return begun_ ? count_ : list_.count(); }

private:
    const InputList& list_;
    bool begun_ = false;
    int count_ = 0;
};

}  // namespace vlmk
