// The prefetcher's threads and the work they do on a job: download it,
// then read and scan it ahead of its turn.
#include <algorithm>
#include <cstring>
#include <system_error>

#include "engine/detail/browser_pass.h"
#include "engine/detail/document_reader.h"
#include "engine/detail/prefetcher.h"
#include "platform/resources.h"
#include "platform/tempfile.h"

namespace vlmk {
namespace {

// The temporary-file number of every download of a run.
constexpr int kTempIndex = 1;
// Descriptors one download may hold at once (connection, file, the transfer's
// wake-up pair, a resolver's pair, a certificate file), and those kept free
// for everything else.
constexpr int kDescriptorsPerDownload = 8;
constexpr int kDescriptorHeadroom = 64;

// Thrown to stop scanning a document ahead when its rows do not fit.
struct TooManyRows {};

}  // namespace

void Prefetcher::startDownloaders() {
    if (downloadersStarted_) return;
    downloadersStarted_ = true;
    // Within the descriptors the process may still open, so that a download
    // ahead never takes the one a later download at its turn needs.
    const int room = (DescriptorRoom() - kDescriptorHeadroom) / kDescriptorsPerDownload;
    const int count = std::max(1, std::min(settings_.downloadsInFlight, room));
    const std::int64_t free = FreeBytes(TempFolder());
    {
        std::lock_guard disk(diskMutex_);
        diskBound_ = settings_.tempBytesLimit;
        if (free >= 0) diskBound_ = std::min(diskBound_, free - free / 10);
    }
    startWorkers(downloaders_, count, &Prefetcher::downloadWork);
}

// Starts up to `count` threads; when the system refuses one, the run goes on
// with those it has, and with none the run thread does the work itself.
void Prefetcher::startWorkers(std::vector<std::thread>& threads, int count,
                              void (Prefetcher::*work)()) {
    try {
        while (static_cast<int>(threads.size()) < count) {
            threads.push_back(services_.start([this, work] { (this->*work)(); }));
        }
    } catch (const std::exception&) {
    }
}

// Scan workers: read and scan local documents and downloaded ones.
void Prefetcher::scanWork() {
    std::unique_lock lock(mutex_);
    for (;;) {
        scanReady_.wait(lock, [&] { return stopping_ || !scanQueue_.empty(); });
        if (stopping_) return;
        std::shared_ptr<Job> job = scanQueue_.pop();
        job->started = true;
        lock.unlock();
        if (!job->cancel) scanAhead(*job, {});
        lock.lock();
        finish(*job);
    }
}

// Download workers: one download each at a time; a downloaded document then
// waits for a scan worker.
void Prefetcher::downloadWork() {
    std::unique_lock lock(mutex_);
    for (;;) {
        downloadReady_.wait(lock, [&] { return stopping_ || !downloadQueue_.empty(); });
        if (stopping_) return;
        std::shared_ptr<Job> job = downloadQueue_.front();
        downloadQueue_.pop_front();
        job->started = true;
        lock.unlock();
        bool scan = !job->cancel && download(*job);
        lock.lock();
        // Without scan workers, a downloaded document is read at its turn.
        if (scan && !job->cancel && !scanners_.empty()) {
            scanQueue_.push(job);
            scanReady_.notify_one();
        } else {
            finish(*job);
        }
    }
}

// Returns true when the downloaded document is to be scanned ahead.
bool Prefetcher::download(Job& job) {
    const bool atTurn = job.atTurn;
    job.baseSet = NormalizeAddress(job.entry, job.addresses, settings_.rules == LinkRules::Browser);
    try {
        job.tempPath = CreateTempFile(kTempIndex);
    } catch (const std::exception& e) {
        job.fetched = false;
        if (atTurn) {
            job.tempError = e.what();
        } else {
            job.retryAtTurn = true;
        }
        return false;
    }
    DownloadOptions options = settings_.download;
    options.cancel = &job.cancel;
    options.reserve = [this, &job](std::int64_t bytes) { return reserveDisk(job, bytes); };
    const bool browser = settings_.rules == LinkRules::Browser;
    if (settings_.keepValues || browser) options.finalAddress = &job.fetchedFrom;
    if (browser) options.contentType = &job.contentType;
    int shortage = 0;
    options.shortage = &shortage;
    job.downloadFailure = {};
    options.failure = &job.downloadFailure;
    const DownloadResult result =
        services_.download(job.addresses.documentAddress, job.tempPath, options);
    job.fetched = result == DownloadResult::Done;
    if (!job.fetched) {
        removeTempFile(job);
        // A download that ran short of something here, waited for disk room
        // (the server may have given up meanwhile) or gave up its file to the
        // document at its turn is tried again at its own turn. Short of
        // something at its turn, it failed for that, not for its address.
        if (!atTurn && (result == DownloadResult::LocalFailure || job.paused || job.cancel)) {
            job.retryAtTurn = true;
        } else if (result == DownloadResult::LocalFailure) {
            job.downloadError =
                shortage != 0 ? std::strerror(shortage) : "Not enough resources on this machine";
        }
        return false;
    }
    // Rows of a web document whose address has no "/" join to the previous
    // document's base, known only at its turn.
    return job.baseSet;
}

// Reads and scans the document into the job's rows, unless it is too large
// to keep its rows, which leaves it to its turn. On a worker it touches
// nothing of the host (`tick` is empty there); on the run thread `tick` lets
// the event loop turn.
void Prefetcher::scanAhead(Job& job, const std::function<void()>& tick) {
    const bool atTurn = job.atTurn;
    if (settings_.scanAheadLimit < 0) return;  // every document is read at its turn
    // One scanner (or browser pass) for each thread, kept from one document
    // to the next.
    thread_local BlockScanner scanner("");
    thread_local std::unique_ptr<BrowserPass> browser;
    const bool browserRules = settings_.rules == LinkRules::Browser;
    if (browserRules) {
        if (!browser || browser->attributes() != browserAttributes_) {
            browser = std::make_unique<BrowserPass>(browserAttributes_);
        }
        browser->keepLines(settings_.linkLines);
        browser->keepValues(settings_.keepValues);
        browser->recogniseArchives(settings_.warcEntries);
    } else {
        scanner.restart(job.addresses.baseAddress);
        if (job.collectHref) scanner.addPass(LinkPattern::Href, job.hrefRows);
        if (job.collectSrc) scanner.addPass(LinkPattern::Src, job.srcRows);
        if (settings_.keepValues) scanner.keepValues(true);
    }
    bool leftForTurn = false;
    try {
        // One pointer, so the function object needs no allocation.
        struct Context {
            Prefetcher* self;
            Job* job;
            const std::function<void()>* tick;
        } context{this, &job, &tick};
        const std::function<void()> everyBlock = [c = &context] {
            if (!c->self->holdRows(*c->job)) throw TooManyRows{};
            if (*c->tick) (*c->tick)();
        };
        ReadResult read =
            browserRules ? browser->read(job.documentPath(), DocumentUrl(job), job.contentType,
                                         job.hrefRows, settings_.scanAheadLimit, {}, everyBlock)
                         : ReadDocument(job.documentPath(), scanner, settings_.scanAheadLimit, {},
                                        everyBlock, settings_.warcEntries);
        if (read.end == ReadResult::End::Read) {
            job.scanned = true;
        } else if (read.end == ReadResult::End::LeftAhead) {
            leftForTurn = true;
        } else if (read.end == ReadResult::End::Archive) {
            job.archive = true;
            leftForTurn = true;
        } else if (!atTurn && IsLocalShortage(read.errorNumber)) {
            job.retryAtTurn = true;
        } else {
            job.failedStep = read.step;
            job.failure = read.description;
        }
    } catch (const TooManyRows&) {
        leftForTurn = true;
    }
    if (!job.scanned) {
        // Read at its turn instead, streaming its rows.
        job.hrefRows.clear();
        job.srcRows.clear();
        returnRows(job);
    }
    if (!job.local && (!leftForTurn || job.retryAtTurn || job.cancel)) removeTempFile(job);
}

}  // namespace vlmk
