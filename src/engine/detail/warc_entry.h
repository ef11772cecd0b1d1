// The documents of a WARC entry, read at the entry's turn: one thread reads
// the file and inflates it (warc::Reader), the scan workers scan its
// documents as they come, and the run takes them in record order, scanning
// one itself rather than waiting for it.
//
// Memory stays bounded whatever the size of the file: the documents read
// ahead of the run hold at most a few tens of MiB of bodies and rows (the
// thread that reads the file waits for room), and a body longer than
// kBodyHeld goes to a temporary file, to be read at its turn as a
// downloaded document is; such files count against the same bound. A body longer than
// kMaxDocumentLength gives no rows: the run reports it as "File too large".
//
// Thread rules: create, call and destroy on the run thread. Destroying it
// stops the reading and the scans under way and removes its temporary
// files.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/detail/row_buffer.h"
#include "engine/extraction.h"
#include "engine/scanner.h"
#include "warc/reader.h"

namespace vlmk {

class DocumentFile;

// One thing the WARC entry tells, in the file's order.
struct WarcItem {
    enum class Kind {
        Document,  // a document: its rows
        Damage,    // damage, passed over (warc::Damage)
        Failure,   // the file could not be read on, or a document is too large
    };
    Kind kind = Kind::Document;

    warc::Document document;
    // Its address and base, as NormalizeAddress takes the target URI after
    // the documents before it.
    DocumentAddresses addresses;
    std::string body;  // the body, unless it went to a temporary file:
    std::string bodyPath;
    std::int64_t bodyBytes = 0;  // its length, wherever it is
    // The rows, scanned ahead (browser rules: hrefRows alone).
    bool scanned = false;
    RowBuffer hrefRows;
    RowBuffer srcRows;

    warc::Damage damage;
    int step = 0;  // Failure: the step of GetUrls that failed, and why
    std::string description;

    // Taken by a thread to scan.
    bool started = false;
    // Counted against the room of what is read ahead.
    std::int64_t heldBytes = 0;
};

class WarcEntry {
public:
    // Bodies up to this long are held in memory; longer ones go to a
    // temporary file.
    static constexpr std::size_t kBodyHeld = std::size_t{16} << 20;

    // What the documents' rows are: the run's rules, with the link types on
    // at the entry's turn.
    struct Rules {
        LinkRules rules = LinkRules::Browser;
        std::vector<std::string> attributes;  // under the browser rules
        bool href = true;                     // under the window's rules
        bool src = false;
        bool keepValues = false;
        bool linkLines = true;
    };

    // Starts reading the WARC file at `path`, with the run's scan workers
    // (ExtractionSettings::scanWorkers) and its thread service.
    WarcEntry(std::string path, const ExtractionSettings& settings, Rules rules);
    ~WarcEntry();
    WarcEntry(const WarcEntry&) = delete;
    WarcEntry& operator=(const WarcEntry&) = delete;

    // The next item in the file's order, a document's rows scanned unless
    // its body is in a file; nullptr once the file has ended. Calls `tick`
    // while it waits; what `tick` throws passes through. The item stays
    // valid until release().
    WarcItem* next(const std::function<void()>& tick);
    // Done with the item next() gave.
    void release();

    // Scans a document whose body is in memory into its rows.
    static void scan(WarcItem& item, const Rules& rules);

private:
    class Sink;
    bool pump();
    void push(std::unique_ptr<WarcItem> item);
    void scanWork();
    void scanHere(WarcItem& item, std::unique_lock<std::mutex>& lock);

    const std::string path_;
    const Rules rules_;
    const std::chrono::microseconds wait_;
    std::unique_ptr<Sink> sink_;
    std::unique_ptr<warc::Reader> reader_;
    // Used by the one thread that reads the file.
    std::unique_ptr<DocumentFile> file_;
    std::vector<char> block_;

    std::mutex mutex_;
    std::condition_variable room_;   // the reading thread waits for room
    std::condition_variable work_;   // a document waits for a scan worker
    std::condition_variable ready_;  // the run waits for the next item
    std::deque<std::unique_ptr<WarcItem>> items_;
    std::deque<WarcItem*> toScan_;
    std::int64_t held_ = 0;
    bool ended_ = false;
    std::atomic<bool> stopping_{false};
    // Without a thread of its own, the file is read by the run as it asks.
    bool readHere_ = false;
    std::thread reading_;
    std::vector<std::thread> scanners_;
};

}  // namespace vlmk
