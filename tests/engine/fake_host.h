// A scripted stand-in for the window, recording everything the run shows.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/run_host.h"

namespace vlmk::test {

class FakeHost : public InputList,
                 public RowSink,
                 public Reporter,
                 public MessageBox,
                 public PointerMode,
                 public EventLoop,
                 public LinkOptions,
                 public RunObserver {
public:
    std::vector<std::string> entries;
    std::vector<std::string> rows;
    // Every message in order: reports as "report:" + text, boxes as
    // "box:" + text.
    std::vector<std::string> shown;
    std::vector<int> pointerModes;
    bool hrefOn = true;
    bool srcOn = false;
    int yields = 0;
    // Runs after each appended row, with the row; may change anything.
    std::function<void(const std::string&)> onRow;
    // Runs at every turn of the event loop.
    std::function<void()> onYield;
    // What the run told its observer: "start:POSITION:TEXT" and
    // "finish:POSITION:read|not found|failed:DESCRIPTION@ROWS/SHOWN", with
    // the numbers of rows and messages there were when it was told.
    std::vector<std::string> notices;
    // The entry count each entryStarted was told.
    std::vector<int> counts;

    Host host() {
        return Host{.inputs = *this,
                    .results = *this,
                    .reporter = *this,
                    .messages = *this,
                    .pointer = *this,
                    .events = *this,
                    .options = *this,
                    .observer = this};
    }

    int count() const override { return static_cast<int>(entries.size()); }
    std::string textAt(int position) const override {
        if (position < 1 || position > count()) throw Failure("Index out of bounds");
        return entries[static_cast<size_t>(position - 1)];
    }
    void append(std::string_view row) override {
        rows.emplace_back(row);
        if (onRow) onRow(rows.back());
    }
    void report(const std::string& message) override { shown.push_back("report:" + message); }
    void information(const std::string& text) override { shown.push_back("box:" + text); }
    int mode() const override { return pointerModes.empty() ? 0 : pointerModes.back(); }
    void setMode(int mode) override { pointerModes.push_back(mode); }
    void yield() override {
        ++yields;
        if (onYield) onYield();
    }
    bool href() const override { return hrefOn; }
    bool src() const override { return srcOn; }
    void entryStarted(int position, int entryCount, const std::string& text) override {
        notices.push_back("start:" + std::to_string(position) + ":" + text);
        counts.push_back(entryCount);
    }
    void entryFinished(int position, EntryOutcome outcome,
                       const std::string& description) override {
        const char* names[] = {"read", "not found", "failed"};
        notices.push_back("finish:" + std::to_string(position) + ":" +
                          names[static_cast<int>(outcome)] + ":" + description + "@" +
                          std::to_string(rows.size()) + "/" + std::to_string(shown.size()));
    }
};

// What the host records for the report of a failure of GetUrls at `step`,
// spelled out here rather than made by the composer under test.
inline std::string getUrlsReport(const std::string& description, int step) {
    return "report:" + description + "\r\nin Vellumark2021/08/31.ExtractLinks.GetUrls at line " +
           std::to_string(step) +
           "\r\rPlease email screenshot of this message to support@vellumark.example";
}

}  // namespace vlmk::test
