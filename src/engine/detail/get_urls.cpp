#include "engine/detail/get_urls.h"

#include <optional>

#include "engine/detail/document_reader.h"
#include "engine/detail/warc_entry.h"

namespace vlmk {

DocumentFetch::DocumentFetch(Host& host, const ExtractionSettings& settings,
                             DocumentAddresses& addresses, EntrySource& entries)
    : host_(host),
      settings_(settings),
      addresses_(addresses),
      keepValues_(settings.keepValues),
      pacer_(host.events, settings.yieldBudget),
      prefetcher_(settings, host.options, [&entries](int position, std::string& text) {
          return entries.copyAhead(position, text);
      }) {
    if (settings.rules == LinkRules::Browser) {
        browser_ = std::make_unique<BrowserPass>(BrowserAttributes(settings, host.options));
        browser_->keepLines(settings.linkLines);
        browser_->keepValues(settings.keepValues);
        browser_->recogniseArchives(settings.warcEntries);
    }
}

FetchOutcome DocumentFetch::GetUrls(const std::string& entry, int position) {
    Procedure proc(host_.reporter, kGetUrlsLocation);
    std::shared_ptr<Job> job = prefetcher_.take(position, entry, [this] { pacer_.tick(); });
    // Whatever happens, the job's temporary file goes and its budgets are
    // given back.
    struct Release {
        Prefetcher& prefetcher;
        Job& job;
        ~Release() { prefetcher.release(job); }
    } release{prefetcher_, *job};

    bool local = true;
    bool fetched = true;
    // The download did not fail for its address: this machine ran short of
    // descriptors, disk space or memory at the entry's turn. That is
    // reported at step 114 instead of "URL not found".
    bool shortHere = false;
    proc.step(100, [&] { local = job->local; });
    if (local) {
        // 102-106: the entry is the file; no address row, an empty base.
        addresses_.documentAddress.clear();
        addresses_.baseAddress.clear();
    } else {
        proc.step(110, [&] { NormalizeAddress(entry, addresses_, browser_ != nullptr); });
        if (!job->tempError.empty()) proc.fail(112, job->tempError);
        if (!job->downloadError.empty()) proc.fail(114, job->downloadError);
        proc.step(114, [&] { fetched = job->fetched; });
        shortHere = !job->downloadError.empty();
    }
    if (proc.test(116, [&] { return fetched; })) {
        readDocument(proc, *job);  // 118-132
        if (!local) proc.step(140, [&] { prefetcher_.release(*job); });
    } else if (!shortHere) {
        proc.step(136, [&] { host_.messages.urlNotFound(job->downloadFailure); });
    }

    if (proc.failures() > 0) return {EntryOutcome::Failed, proc.firstFailure()};
    if (!fetched) return {EntryOutcome::NotFound, "URL not found"};
    return {};
}

void DocumentFetch::addressRow(bool local, std::string_view fetchedFrom) {
    const std::string& address = addresses_.documentAddress;
    if (!keepValues_) {
        if (!address.empty()) host_.results.append(address);
        return;
    }
    DocumentInfo info;
    info.local = local;
    info.address = address;
    info.fetchedFrom = fetchedFrom;
    host_.results.beginDocument(info);
    if (!address.empty()) host_.results.appendLink(RowKind::Document, address, address);
}

// Steps 122-132: the read and the scan, from the rows collected ahead or, for
// a document left to its turn, reading and scanning it now.
void DocumentFetch::readDocument(Procedure& proc, Job& job) {
    if (job.archive) {
        readArchive(proc, job);
    } else if (job.scanned || job.failedStep != 0) {
        deliverPrepared(proc, job);
    } else {
        readAtTurn(proc, job);
    }
}

void DocumentFetch::deliverPrepared(Procedure& proc, Job& job) {
    if (job.failedStep != 0) proc.fail(job.failedStep, job.failure);
    proc.step(132, [&] {
        addressRow(job.local, job.fetchedFrom);
        if (!job.scanned) return;
        if (browser_ || host_.options.href()) job.hrefRows.deliver(host_.results, pacer_);
        if (browser_ || host_.options.src()) job.srcRows.deliver(host_.results, pacer_);
    });
}

// One pass for each link type that is on when the pass is about to start,
// its rows streaming to the results.
void DocumentFetch::readAtTurn(Procedure& proc, Job& job) {
    bool addressed = false;
    auto beforeRows = [&] {
        if (addressed) return;
        addressed = true;
        addressRow(job.local, job.fetchedFrom);
    };
    bool archive = false;
    proc.step(132, [&] {
        archive = scanAtTurn(proc, job.documentPath(), browser_ ? DocumentUrl(job) : "",
                             job.contentType, beforeRows, settings_.warcEntries);
        if (!archive) beforeRows();
    });
    if (archive) readArchive(proc, job);
}

// Reads the document at `path` at its turn, its rows streaming to the
// results; `url` is the address its links resolve against under the
// browser rules. Returns true, nothing read, for a WARC file when
// `archives`.
bool DocumentFetch::scanAtTurn(Procedure& proc, const std::string& path, std::string_view url,
                               std::string_view contentType,
                               const std::function<void()>& beforeRows, bool archives) {
    auto tick = [this] { pacer_.tick(); };
    if (browser_) {
        browser_->recogniseArchives(archives);
        ReadResult result =
            browser_->read(path, url, contentType, host_.results, -1, beforeRows, tick);
        browser_->recogniseArchives(settings_.warcEntries);
        if (result.end == ReadResult::End::Archive) return true;
        if (result.end == ReadResult::End::Failed) proc.fail(result.step, result.description);
        return false;
    }
    bool anyPass = false;
    for (LinkPattern pattern : {LinkPattern::Href, LinkPattern::Src}) {
        bool on = pattern == LinkPattern::Href ? host_.options.href() : host_.options.src();
        if (!on) continue;
        anyPass = true;
        BlockScanner scanner(addresses_.baseAddress);
        scanner.keepValues(keepValues_);
        scanner.addPass(pattern, host_.results);
        ReadResult result = ReadDocument(path, scanner, -1, beforeRows, tick, archives);
        if (result.end == ReadResult::End::Archive) return true;
        if (result.end == ReadResult::End::Failed) {
            proc.fail(result.step, result.description);
            break;
        }
        archives = false;
    }
    if (!anyPass) {
        // With both link types off the document is still opened, and a
        // failure reported.
        BlockScanner none(addresses_.baseAddress);
        ReadResult result = ReadDocument(path, none, -1, beforeRows, tick, archives);
        if (result.end == ReadResult::End::Archive) return true;
        if (result.end == ReadResult::End::Failed) proc.fail(result.step, result.description);
    }
    return false;
}

// Steps 122-132 for a WARC file: each document it holds, in record order,
// as a web document whose address is its target URI; each damage and each
// failure of the file reported where it was met.
void DocumentFetch::readArchive(Procedure& proc, Job& job) {
    // The file as the results name it: its path, or the address downloaded.
    const std::string file = job.local ? job.entry : addresses_.documentAddress;
    WarcEntry::Rules rules;
    rules.rules = browser_ ? LinkRules::Browser : LinkRules::Window;
    if (browser_) rules.attributes = browser_->attributes();
    rules.href = host_.options.href();
    rules.src = host_.options.src();
    rules.keepValues = keepValues_;
    rules.linkLines = settings_.linkLines;
    std::optional<WarcEntry> entry;
    if (!proc.step(kOpenStep, [&] { entry.emplace(job.documentPath(), settings_, rules); })) return;
    auto tick = [this] { pacer_.tick(); };
    while (WarcItem* item = entry->next(tick)) {
        switch (item->kind) {
            case WarcItem::Kind::Failure:
                proc.fail(item->step, item->description);
                break;
            case WarcItem::Kind::Damage:
                if (host_.observer != nullptr) host_.observer->warcDamage(item->damage.offset);
                proc.fail(kReadStep, "WARC damaged at offset " +
                                         std::to_string(item->damage.offset) + ": " +
                                         item->damage.reason);
                break;
            case WarcItem::Kind::Document:
                addresses_ = item->addresses;
                proc.step(132, [&] {
                    ArchivedDocument archived;
                    archived.file = file;
                    archived.offset = item->document.offset;
                    archived.date = item->document.date;
                    archived.address = addresses_.documentAddress;
                    host_.results.beginArchived(archived);
                    if (item->scanned) {
                        addressRow(false, addresses_.documentAddress);
                        item->hrefRows.deliver(host_.results, pacer_);
                        item->srcRows.deliver(host_.results, pacer_);
                        return;
                    }
                    // A long body, kept in a file: read now.
                    bool addressed = false;
                    auto beforeRows = [&] {
                        if (addressed) return;
                        addressed = true;
                        addressRow(false, addresses_.documentAddress);
                    };
                    scanAtTurn(proc, item->bodyPath, addresses_.documentAddress,
                               item->document.contentType, beforeRows, false);
                    beforeRows();
                });
                break;
        }
        entry->release();
    }
}

}  // namespace vlmk
