#include "engine/detail/document_reader.h"

#include <cerrno>
#include <optional>

#include "platform/document_file.h"
#include "platform/failure.h"
#include "warc/reader.h"

namespace vlmk {

ReadResult ReadFailed(int step, const Failure& failure) {
    return ReadResult{ReadResult::End::Failed, step, failure.what(), failure.errorNumber()};
}

ReadResult ReadDocument(const std::string& path, BlockScanner& scanner, std::int64_t aheadLimit,
                        const std::function<void()>& beforeRows, const std::function<void()>& tick,
                        bool archives) {
    std::optional<DocumentFile> file;
    std::size_t got = 0;
    try {
        file.emplace(path);
    } catch (const Failure& failure) {
        return ReadFailed(kOpenStep, failure);
    }
    // The first read tells most documents apart without asking for the size:
    // a regular file that reads short is small, and readable.
    int firstError = 0;
    try {
        got = file->read(scanner.space(), BlockScanner::kBlockSize);
    } catch (const Failure& failure) {
        firstError = failure.errorNumber();
    }
    if (archives && got > 0 &&
        warc::recognise(std::string_view(scanner.space(), got)) == warc::Recognition::Warc) {
        // A WARC file is opened again to be read from its start, which only
        // a regular file allows: what a pipe gave is gone. Refusing it says
        // so, where reading it again would lose its records silently.
        try {
            file->examine();
        } catch (const Failure& failure) {
            return ReadFailed(kOpenStep, failure);
        }
        ReadResult archive;
        archive.end = ReadResult::End::Archive;
        return archive;
    }
    if (firstError != 0 || got == 0 || got == BlockScanner::kBlockSize) {
        std::int64_t size = 0;
        try {
            size = file->examine();
        } catch (const Failure& failure) {
            return ReadFailed(kOpenStep, failure);
        }
        if (firstError != 0) return ReadFailed(kReadStep, systemFailure(firstError));
        if (size > kMaxDocumentLength) return ReadFailed(kLengthStep, systemFailure(EFBIG));
        if (aheadLimit >= 0 && size > aheadLimit) {
            ReadResult left;
            left.end = ReadResult::End::LeftAhead;
            return left;
        }
    }
    if (beforeRows) beforeRows();
    std::int64_t total = 0;
    while (got > 0) {
        total += static_cast<std::int64_t>(got);
        if (total > kMaxDocumentLength) {
            scanner.finish();
            return ReadFailed(kReadStep, systemFailure(EFBIG));
        }
        scanner.commit(got);
        if (tick) tick();
        try {
            got = file->read(scanner.space(), BlockScanner::kBlockSize);
        } catch (const Failure& failure) {
            scanner.finish();
            return ReadFailed(kReadStep, failure);
        }
    }
    scanner.finish();
    return ReadResult{};
}

}  // namespace vlmk
