// The document encodings on documents held in memory: the first use of each
// legacy encoding (its index read from ICU), detection, and each decoder's
// throughput, on the given files (read as UTF-8, as a guess and as
// windows-1252) and on generated documents of the double-byte encodings
// (half markup, half characters of the encoding).
//
//     encoding_bench FILE...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "html/decoder.h"
#include "html/encoding.h"

namespace {

using vlmk::html::Decoder;
using vlmk::html::DetectedEncoding;
using vlmk::html::Encoding;
using vlmk::html::EncodingSource;

template <typename F>
double bestSeconds(F run) {
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// Times a single call, because what the first loop reports is each decoder's first construction,
// which the header says reads the encoding's index from ICU.
double once(auto run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Decodes every document in 64 KiB blocks; the size of the text.
std::size_t decodeAll(Decoder& decoder, const std::vector<std::string>& documents) {
    // Returns the total size of the decoded text across all documents, which feeds the checksum.
    std::size_t size = 0;
    std::string text;
    for (const std::string& document : documents) {
        // Resets the decoder for each document so no state carries over, and clears `text` while
        // keeping its capacity.
        decoder.reset();
        text.clear();
        // A 100000-byte document goes in as 65536 bytes, then 34464, since substr clamps the last
        // block.
        for (std::size_t at = 0; at < document.size(); at += 65536) {
            decoder.decode(std::string_view(document).substr(at, 65536), text);
        }
        // Flushes whatever the decoder still holds after the last block.
        decoder.finish(text);
        size += text.size();
    }
    return size;
}

void report(const char* what, std::size_t bytes, double seconds) {
    // Prints 10^6 bytes per second: for example, 8388608 bytes in 0.01 s prints 838.9 MB/s.
    std::printf("%-34s %8.1f MB/s\n", what, static_cast<double>(bytes) / seconds / 1e6);
}

// A document of `size` bytes: markup and runs of two-byte characters whose
// lead and trail bytes are drawn from the given ranges.
std::string doubleByteDocument(std::size_t size, unsigned leadFrom, unsigned leadTo,
                               unsigned trailFrom, unsigned trailTo) {
    // The fixed seed gives the same document on every run.
    std::mt19937 random(1);
    std::string document;
    // The loop can overshoot `size` by up to one paragraph, and each paragraph adds 24 character
    // bytes.
    while (document.size() < size) {
        document += "<p class=\"x\"><a href=\"page.html#s\">";
        for (int k = 0; k < 12; ++k) {
            // The modulo takes lead and trail bytes from inclusive ranges: 0x88 to 0x9F gives 24
            // possible bytes.
            document.push_back(static_cast<char>(leadFrom + random() % (leadTo - leadFrom + 1)));
            document.push_back(static_cast<char>(trailFrom + random() % (trailTo - trailFrom + 1)));
        }
        document += "</a></p>\n";
    }
    return document;
}

}  // namespace

int main(int argc, char** argv) {
    const Encoding legacy[] = {Encoding::ShiftJis, Encoding::EucJp, Encoding::Gb18030,
                               Encoding::Big5,     Encoding::EucKr, Encoding::Koi8R};
    for (const Encoding encoding : legacy) {
        const double seconds = once([&] { Decoder decoder(encoding); });
        std::printf("first use of %-21s %8.1f ms\n",
                    std::string(vlmk::html::encodingName(encoding)).c_str(), seconds * 1e3);
    }

    std::vector<std::string> documents;
    std::size_t total = 0;
    // A file that cannot be opened adds an empty document.
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        documents.emplace_back(std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>());
        total += documents.back().size();
    }
    std::printf("%zu files, %.1f MB\n", documents.size(), static_cast<double>(total) / 1e6);
    // Results are added to `sink` and printed at the end, so no measured work goes unused.
    std::size_t sink = 0;
    // With no files, or only empty ones, the file measurements are skipped and only the generated
    // documents are timed.
    if (total > 0) {
        report("detection", total, bestSeconds([&] {
                   for (const std::string& document : documents) {
                       vlmk::html::EncodingDetector detector;
                       for (std::size_t at = 0; at < document.size(); at += 65536) {
                           // When feed returns true, the detector has decided, and the rest of the
                           // document is not fed.
                           if (detector.feed(std::string_view(document).substr(at, 65536))) break;
                       }
                       sink += static_cast<std::size_t>(detector.finish().encoding);
                   }
               }));
        Decoder utf8(Encoding::Utf8);
        report("UTF-8", total, bestSeconds([&] { sink += decodeAll(utf8, documents); }));
        // Marking UTF-8 as a guess gives the fallback to windows-1252 that the report label names.
        Decoder guess(DetectedEncoding{Encoding::Utf8, EncodingSource::Guess, 0});
        report("guess (UTF-8, else windows-1252)", total,
               bestSeconds([&] { sink += decodeAll(guess, documents); }));
        Decoder windows1252(Encoding::Windows1252);
        report("windows-1252", total,
               bestSeconds([&] { sink += decodeAll(windows1252, documents); }));
    }
    struct Generated {
        const char* name;
        Encoding encoding;
        std::string document;
    };
    // Each generated document is at least 8 << 20 = 8388608 bytes. KOI8-R takes every byte from
    // 0xC0 to 0xFF, so all of its character bytes are single-byte letters in pairs.
    const Generated generated[] = {
        {"Shift_JIS (generated)", Encoding::ShiftJis,
         doubleByteDocument(8 << 20, 0x88, 0x9F, 0x40, 0x7E)},
        {"EUC-JP (generated)", Encoding::EucJp,
         doubleByteDocument(8 << 20, 0xB0, 0xCF, 0xA1, 0xFE)},
        {"gb18030 (generated)", Encoding::Gb18030,
         doubleByteDocument(8 << 20, 0xB0, 0xD7, 0xA1, 0xFE)},
        {"Big5 (generated)", Encoding::Big5, doubleByteDocument(8 << 20, 0xA4, 0xC6, 0xA1, 0xFE)},
        {"EUC-KR (generated)", Encoding::EucKr,
         doubleByteDocument(8 << 20, 0xB0, 0xC8, 0xA1, 0xFE)},
        {"UTF-16LE (generated)", Encoding::Utf16Le,
         doubleByteDocument(8 << 20, 0x20, 0x7E, 0x00, 0x4F)},
        {"KOI8-R (generated)", Encoding::Koi8R,
         doubleByteDocument(8 << 20, 0xC0, 0xFF, 0xC0, 0xFF)},
    };
    for (const Generated& g : generated) {
        Decoder decoder(g.encoding);
        // decodeAll takes a list, so the document is wrapped in a one-element vector.
        const std::vector<std::string> one{g.document};
        report(g.name, g.document.size(), bestSeconds([&] { sink += decodeAll(decoder, one); }));
    }
    // Printing the checksum keeps the decoded results from being thrown away.
    std::printf("(%zu)\n", sink);
}
