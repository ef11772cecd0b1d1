#include "engine/detail/get_urls.h"

#include "engine/detail/document_reader.h"

namespace vlmk {

DocumentFetch::DocumentFetch(Host& host, const ExtractionSettings& settings,
                             DocumentAddresses& addresses, EntrySource& entries)
    : host_(host),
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

void DocumentFetch::addressRow(const Job& job) {
    const std::string& address = addresses_.documentAddress;
    if (!keepValues_) {
        if (!address.empty()) host_.results.append(address);
        return;
    }
    DocumentInfo info;
    info.local = job.local;
    info.address = address;
    info.fetchedFrom = job.fetchedFrom;
    host_.results.beginDocument(info);
    if (!address.empty()) host_.results.appendLink(RowKind::Document, address, address);
}

// Steps 122-132: the read and the scan, from the rows collected ahead or, for
// a document left to its turn, reading and scanning it now.
void DocumentFetch::readDocument(Procedure& proc, Job& job) {
    if (job.scanned || job.failedStep != 0) {
        deliverPrepared(proc, job);
    } else {
        readAtTurn(proc, job);
    }
}

void DocumentFetch::deliverPrepared(Procedure& proc, Job& job) {
    if (job.failedStep != 0) proc.fail(job.failedStep, job.failure);
    proc.step(132, [&] {
        addressRow(job);
        if (!job.scanned) return;
        if (browser_ || host_.options.href()) job.hrefRows.deliver(host_.results, pacer_);
        if (browser_ || host_.options.src()) job.srcRows.deliver(host_.results, pacer_);
    });
}

// One pass for each link type that is on when the pass is about to start,
// its rows streaming to the results.
void DocumentFetch::readAtTurn(Procedure& proc, Job& job) {
    const std::string& path = job.documentPath();
    bool addressed = false;
    auto beforeRows = [&] {
        if (addressed) return;
        addressed = true;
        addressRow(job);
    };
    auto tick = [this] { pacer_.tick(); };
    proc.step(132, [&] {
        if (browser_) {
            ReadResult result = browser_->read(path, DocumentUrl(job), job.contentType,
                                               host_.results, -1, beforeRows, tick);
            if (result.end == ReadResult::End::Failed) proc.fail(result.step, result.description);
            beforeRows();
            return;
        }
        bool anyPass = false;
        for (LinkPattern pattern : {LinkPattern::Href, LinkPattern::Src}) {
            bool on = pattern == LinkPattern::Href ? host_.options.href() : host_.options.src();
            if (!on) continue;
            anyPass = true;
            BlockScanner scanner(addresses_.baseAddress);
            scanner.keepValues(keepValues_);
            scanner.addPass(pattern, host_.results);
            ReadResult result = ReadDocument(path, scanner, -1, beforeRows, tick);
            if (result.end == ReadResult::End::Failed) {
                proc.fail(result.step, result.description);
                break;
            }
        }
        if (!anyPass) {
            // With both link types off the document is still opened, and a
            // failure reported.
            BlockScanner none(addresses_.baseAddress);
            ReadResult result = ReadDocument(path, none, -1, beforeRows, tick);
            if (result.end == ReadResult::End::Failed) proc.fail(result.step, result.description);
        }
        beforeRows();
    });
}

}  // namespace vlmk
