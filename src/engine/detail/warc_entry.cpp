#include "engine/detail/warc_entry.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/detail/browser_pass.h"
#include "engine/detail/document_reader.h"
#include "platform/document_file.h"
#include "platform/failure.h"
#include "platform/tempfile.h"

namespace vlmk {
namespace {

// What the documents read ahead of the run may hold at once, in bytes of
// bodies (in memory or in temporary files) and rows, and in items.
constexpr std::int64_t kHeldLimit = std::int64_t{64} << 20;
constexpr std::size_t kItemsLimit = 4096;
// The blocks the file is read in.
constexpr std::size_t kReadBlock = std::size_t{1} << 20;
// The temporary-file number of bodies kept on disk.
constexpr int kTempIndex = 2;

// Whether `uri` begins with a scheme ("file:", "dns:"): letters, digits, "+",
// "-" or "." after a letter, then ":".
bool hasScheme(std::string_view uri) {
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (uri.empty() || !letter(uri.front())) return false;
    for (std::size_t i = 1; i < uri.size(); ++i) {
        const char c = uri[i];
        if (c == ':') return true;
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

// The address of a document whose target URI is `uri`: as a web entry's
// (NormalizeAddress), but a scheme other than http's is kept, where an
// entry typed without one gets "http://".
void addressOf(std::string_view uri, DocumentAddresses& addresses, bool browserRules) {
    NormalizeAddress(uri, addresses, browserRules);
    const bool http = uri.size() >= 4 && (uri[0] | 0x20) == 'h' && (uri[1] | 0x20) == 't' &&
                      (uri[2] | 0x20) == 't' && (uri[3] | 0x20) == 'p';
    if (http || !hasScheme(uri)) return;
    constexpr std::size_t kAdded = std::string_view("http://").size();
    addresses.documentAddress.erase(0, kAdded);
    if (addresses.baseAddress.size() >= kAdded) addresses.baseAddress.erase(0, kAdded);
}

std::string recordText(std::uint64_t offset, std::string_view what) {
    return "WARC record at offset " + std::to_string(offset) + ": " + std::string(what);
}

}  // namespace

// Turns what the reader hands on into items: a document's body in memory,
// or in a temporary file once it is long.
class WarcEntry::Sink : public warc::Sink {
public:
    Sink(WarcEntry& entry, bool browserRules) : entry_(entry), browserRules_(browserRules) {}
    ~Sink() override { dropCurrent(); }
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    void begin(const warc::Document& document) override {
        dropCurrent();
        current_ = std::make_unique<WarcItem>();
        current_->document = document;
        current_->addresses = addresses_;
        addressOf(document.targetUri, current_->addresses, browserRules_);
        size_ = 0;
        tooLarge_ = false;
        writeError_ = 0;
    }

    bool body(std::string_view bytes) override {
        if (tooLarge_ || writeError_ != 0) return false;
        size_ += bytes.size();
        if (size_ > static_cast<std::uint64_t>(kMaxDocumentLength)) {
            tooLarge_ = true;
            closeFile();
            return false;
        }
        std::string& held = current_->body;
        if (fd_ < 0 && held.size() + bytes.size() <= kBodyHeld) {
            held.append(bytes);
            return true;
        }
        if (fd_ < 0 && !openFile()) return false;
        if (!held.empty()) {
            if (!write(held)) return false;
            std::string().swap(held);
        }
        return write(bytes);
    }

    void end() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        std::unique_ptr<WarcItem> item = std::move(current_);
        if (tooLarge_ || writeError_ != 0) {
            if (!item->bodyPath.empty()) DeleteTempFile(item->bodyPath);
            item->bodyPath.clear();
            std::string().swap(item->body);
            item->kind = WarcItem::Kind::Failure;
            item->step = tooLarge_ ? kLengthStep : kReadStep;
            item->description =
                recordText(item->document.offset, std::strerror(tooLarge_ ? EFBIG : writeError_));
        } else {
            item->bodyBytes = static_cast<std::int64_t>(size_);
            // The next document's address starts from this one's, as in a
            // run that read them one by one.
            addresses_ = item->addresses;
        }
        entry_.push(std::move(item));
    }

    void discard() override { dropCurrent(); }

    void damage(const warc::Damage& damage) override {
        auto item = std::make_unique<WarcItem>();
        item->kind = WarcItem::Kind::Damage;
        item->damage = damage;
        entry_.push(std::move(item));
    }

private:
    bool openFile() {
        try {
            current_->bodyPath = CreateTempFile(kTempIndex);
        } catch (const Failure& failure) {
            writeError_ = failure.errorNumber() != 0 ? failure.errorNumber() : EIO;
            return false;
        }
        fd_ = ::open(current_->bodyPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd_ < 0) {
            writeError_ = errno;
            return false;
        }
        return true;
    }

    bool write(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                writeError_ = n < 0 ? errno : ENOSPC;
                closeFile();
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // Closes the body's file and removes it.
    void closeFile() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (current_ && !current_->bodyPath.empty()) {
            DeleteTempFile(current_->bodyPath);
            current_->bodyPath.clear();
        }
    }

    void dropCurrent() {
        closeFile();
        current_.reset();
    }

    WarcEntry& entry_;
    const bool browserRules_;
    DocumentAddresses addresses_;
    std::unique_ptr<WarcItem> current_;
    std::uint64_t size_ = 0;
    bool tooLarge_ = false;
    int writeError_ = 0;
    int fd_ = -1;
};

WarcEntry::WarcEntry(std::string path, const ExtractionSettings& settings, Rules rules)
    : path_(std::move(path)), rules_(std::move(rules)), wait_(settings.yieldBudget) {
    sink_ = std::make_unique<Sink>(*this, rules_.rules == LinkRules::Browser);
    reader_ = std::make_unique<warc::Reader>(*sink_);
    const PrefetchServices& threads = settings.services;
    // When the system gives no thread, the run reads the file and scans the
    // documents itself.
    try {
        reading_ = threads.start([this] {
            while (pump()) {
            }
        });
    } catch (const std::exception&) {
        readHere_ = true;
    }
    const int workers = settings.scanWorkerCount();
    try {
        while (static_cast<int>(scanners_.size()) < workers) {
            scanners_.push_back(threads.start([this] { scanWork(); }));
        }
    } catch (const std::exception&) {
    }
}

WarcEntry::~WarcEntry() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    room_.notify_all();
    work_.notify_all();
    if (reading_.joinable()) reading_.join();
    for (std::thread& scanner : scanners_) scanner.join();
    for (const auto& item : items_) {
        if (!item->bodyPath.empty()) DeleteTempFile(item->bodyPath);
    }
}

// Reads the next block of the file into the reader; false once the file
// has ended (or could not be read on), which is then told.
bool WarcEntry::pump() {
    auto failed = [this](int step, std::string description) {
        auto item = std::make_unique<WarcItem>();
        item->kind = WarcItem::Kind::Failure;
        item->step = step;
        item->description = std::move(description);
        push(std::move(item));
    };
    bool more = false;
    if (!stopping_) {
        int step = kOpenStep;
        try {
            if (!file_) {
                file_ = std::make_unique<DocumentFile>(path_);
                block_.resize(kReadBlock);
            }
            step = kReadStep;
            const std::size_t got = file_->read(block_.data(), block_.size());
            if (got > 0) {
                reader_->feed(std::string_view(block_.data(), got));
                more = true;
            } else {
                reader_->finish();
            }
        } catch (const std::exception& e) {
            failed(step, e.what());
        }
    }
    if (!more) {
        file_.reset();
        std::vector<char>().swap(block_);
        std::lock_guard lock(mutex_);
        ended_ = true;
        ready_.notify_one();
    }
    return more;
}

void WarcEntry::push(std::unique_ptr<WarcItem> item) {
    const bool inMemory = item->kind == WarcItem::Kind::Document && item->bodyPath.empty();
    // A body in a temporary file counts as much as one in memory, so the
    // files read ahead stay within the same bound on disk.
    item->heldBytes = inMemory ? static_cast<std::int64_t>(item->body.size()) : item->bodyBytes;
    std::unique_lock lock(mutex_);
    // The run reading the file itself takes each item as it comes.
    if (!readHere_) {
        room_.wait(lock, [&] {
            return stopping_ || items_.empty() ||
                   (held_ + item->heldBytes <= kHeldLimit && items_.size() < kItemsLimit);
        });
    }
    if (stopping_) {
        if (!item->bodyPath.empty()) DeleteTempFile(item->bodyPath);
        return;
    }
    held_ += item->heldBytes;
    if (inMemory) {
        toScan_.push_back(item.get());
        work_.notify_one();
    }
    items_.push_back(std::move(item));
    ready_.notify_one();
}

void WarcEntry::scanWork() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [&] { return stopping_ || !toScan_.empty(); });
        if (stopping_) return;
        WarcItem* item = toScan_.front();
        toScan_.pop_front();
        scanHere(*item, lock);
    }
}

// Scans a document taken from the queue (the mutex held, and held again on
// return).
void WarcEntry::scanHere(WarcItem& item, std::unique_lock<std::mutex>& lock) {
    item.started = true;
    lock.unlock();
    // The run looks at the item's kind under the mutex: a failure is set
    // there.
    std::string failure;
    try {
        scan(item, rules_);
    } catch (const std::exception& e) {
        item.hrefRows.clear();
        item.srcRows.clear();
        failure = recordText(item.document.offset, e.what());
    }
    std::string().swap(item.body);
    const std::int64_t rows = item.hrefRows.bytes() + item.srcRows.bytes();
    lock.lock();
    if (!failure.empty()) {
        item.kind = WarcItem::Kind::Failure;
        item.step = kReadStep;
        item.description = std::move(failure);
    }
    held_ += rows - item.heldBytes;
    item.heldBytes = rows;
    item.scanned = true;
    if (&item == items_.front().get()) ready_.notify_one();
    room_.notify_one();
}

void WarcEntry::scan(WarcItem& item, const Rules& rules) {
    if (rules.rules == LinkRules::Browser) {
        thread_local std::unique_ptr<BrowserPass> browser;
        if (!browser || browser->attributes() != rules.attributes) {
            browser = std::make_unique<BrowserPass>(rules.attributes);
        }
        browser->keepLines(rules.linkLines);
        browser->keepValues(rules.keepValues);
        browser->readBytes(item.body, item.addresses.documentAddress, item.document.contentType,
                           item.hrefRows);
        return;
    }
    thread_local BlockScanner scanner("");
    scanner.restart(item.addresses.baseAddress);
    if (rules.href) scanner.addPass(LinkPattern::Href, item.hrefRows);
    if (rules.src) scanner.addPass(LinkPattern::Src, item.srcRows);
    if (rules.keepValues) scanner.keepValues(true);
    const std::string_view body = item.body;
    for (std::size_t at = 0; at < body.size(); at += BlockScanner::kBlockSize) {
        const std::size_t size = std::min(BlockScanner::kBlockSize, body.size() - at);
        std::memcpy(scanner.space(), body.data() + at, size);
        scanner.commit(size);
    }
    scanner.finish();
}

WarcItem* WarcEntry::next(const std::function<void()>& tick) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!items_.empty()) {
            WarcItem& front = *items_.front();
            const bool toBeScanned =
                front.kind == WarcItem::Kind::Document && front.bodyPath.empty() && !front.scanned;
            if (!toBeScanned) return &front;
            if (!front.started) {
                std::erase(toScan_, &front);
                scanHere(front, lock);
                continue;
            }
        } else if (ended_) {
            return nullptr;
        } else if (readHere_) {
            lock.unlock();
            pump();
            lock.lock();
            continue;
        }
        // Rather than wait, scan a later document no worker has taken.
        if (!toScan_.empty()) {
            WarcItem* later = toScan_.front();
            toScan_.pop_front();
            scanHere(*later, lock);
            continue;
        }
        ready_.wait_for(lock, wait_);
        lock.unlock();
        tick();
        lock.lock();
    }
}

void WarcEntry::release() {
    std::unique_ptr<WarcItem> item;
    {
        std::lock_guard lock(mutex_);
        item = std::move(items_.front());
        items_.pop_front();
        held_ -= item->heldBytes;
    }
    room_.notify_one();
    if (!item->bodyPath.empty()) DeleteTempFile(item->bodyPath);
}

}  // namespace vlmk
