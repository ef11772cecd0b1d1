/*
 * Works out the rows the engine gives for one entry run alone, under fixed HREF and SRC settings,
 * so the soak can compare each entry's rows with it. A fake host is built: a one-row input list, a
 * CollectedRows sink, recording reporter and messages, and a fixed-options object. One Extraction
 * runs over it synchronously. Each (entry, href, src) result is kept in a function-local static
 * map, so every key runs the engine at most once per process.
 */
#include "soak_reference.h"

#include <map>
#include <tuple>

#include "engine/extraction.h"
#include "support/host_fakes.h"

namespace vlmk::test {
namespace {

// Keeps each appended row as its own string, in order, for the cache to take over afterwards.
class CollectedRows : public RowSink {
public:
    void append(std::string_view row) override { rows.emplace_back(row); }
    std::vector<std::string> rows;
};

// Reports the two link settings it was built with and that they are fixed.
class FixedOptions : public LinkOptions {
public:
    FixedOptions(bool href, bool src) : href_(href), src_(src) {}
    bool href() const override { return href_; }
    bool src() const override { return src_; }
    bool fixed() const override { return true; }

private:
    bool href_;
    bool src_;
};

}  // namespace

const std::vector<std::string>& referenceRows(const std::string& entry, bool href, bool src) {
    // Nodes of a std::map do not move when others are inserted, so the references handed out stay
    // valid for the life of the process.
    static std::map<std::tuple<std::string, bool, bool>, std::vector<std::string>> cache;
    const auto key = std::make_tuple(entry, href, src);
    if (const auto it = cache.find(key); it != cache.end()) return it->second;

    VectorRowList inputs;
    inputs.rows = {entry};
    CollectedRows rows;
    RecordingReporter reporter;
    RecordingMessages messages;
    FakePointerMode pointer;
    CountingEventLoop events;
    FixedOptions options(href, src);
    ExtractionSettings settings;
    // No scan workers and one download at a time, so documents are read one by one with nothing
    // read ahead.
    settings.scanWorkers = 0;
    settings.downloadsInFlight = 1;
    Extraction run(Host{.inputs = inputs,
                        .results = rows,
                        .reporter = reporter,
                        .messages = messages,
                        .pointer = pointer,
                        .events = events,
                        .options = options},
                   settings);
    run.run();
    // The collected rows are moved into the cache and the caller gets a reference to the stored
    // vector, not to the local.
    return cache.emplace(key, std::move(rows.rows)).first->second;
}

}  // namespace vlmk::test
