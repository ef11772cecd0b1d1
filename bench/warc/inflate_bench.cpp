// The inflate libraries side by side on a WARC file compressed record by
// record (bench/warc/make_bench_warc.py makes one): zlib's and ISA-L's
// streaming inflate, and libdeflate's, which inflates only whole buffers
// (the whole file in memory, each member into one output buffer as large as
// its record), beside `zcat FILE > /dev/null`; then the WARC reader itself
// (src/warc, ISA-L), its documents' bodies counted. Prints MB/s of
// compressed input, the best of three runs each, and the bytes given (the
// libraries' must agree).
//
//     warc_inflate_bench FILE.warc.gz
//     warc_inflate_bench --reader FILE.warc.gz   the reader alone, once, with
//                                                its peak memory
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "warc/reader.h"

namespace {

// Each streaming decoder and the WARC reader get the file in 1 MiB (1,048,576-byte) blocks, and
// the two streaming inflates reuse one 256 KiB output window for every call, so their memory stays
// fixed whatever the record sizes.
constexpr std::size_t kInputBlock = 1 << 20;
constexpr std::size_t kOutputBlock = 1 << 18;

// Reads the file in blocks, as a reader of a large file would.
template <typename Consume>
void readBlocks(const std::string& path, Consume consume) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    // The loop stops at the first fread that returns zero, which is both the end of the file and a
    // read error, so a failed read ends the run as if the file were shorter.
    if (!file) throw std::runtime_error("cannot open " + path);
    std::vector<unsigned char> block(kInputBlock);
    for (;;) {
        const std::size_t got = std::fread(block.data(), 1, block.size(), file);
        if (got == 0) break;
        consume(block.data(), got);
    }
    std::fclose(file);
}

std::uint64_t zlibInflate(const std::string& path) {
    z_stream stream{};
    // A window size of 15 + 16 has zlib expect a gzip header and trailer around each deflate
    // stream, with the largest 32 KiB window.
    if (inflateInit2(&stream, 15 + 16) != Z_OK) throw std::runtime_error("inflateInit2");
    std::vector<unsigned char> out(kOutputBlock);
    std::uint64_t total = 0;
    readBlocks(path, [&](unsigned char* data, std::size_t size) {
        stream.next_in = data;
        stream.avail_in = static_cast<uInt>(size);
        // Inflates until this block's input is used up, giving zlib a fresh output window each
        // pass; the output is never kept, only counted.
        while (stream.avail_in > 0) {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            const int status = inflate(&stream, Z_NO_FLUSH);
            // Bytes written by this call are the window size minus what is left, e.g. 262,144 -
            // 100,000 = 162,144.
            total += out.size() - stream.avail_out;
            if (status == Z_STREAM_END) {
                // Each record is its own gzip member, so at a member's end the stream is reset and
                // the input still in avail_in starts the next member in the same pass.
                inflateReset(&stream);
            } else if (status != Z_OK && status != Z_BUF_ERROR) {
                throw std::runtime_error("zlib: damaged input");
            }
        }
    });
    inflateEnd(&stream);
    return total;
}

std::uint64_t isalInflate(const std::string& path) {
    inflate_state state;
    isal_inflate_init(&state);
    // ISAL_GZIP has ISA-L read gzip headers and trailers; it is set again after each reset so the
    // next member is read as gzip too.
    state.crc_flag = ISAL_GZIP;
    std::vector<unsigned char> out(kOutputBlock);
    std::uint64_t total = 0;
    readBlocks(path, [&](unsigned char* data, std::size_t size) {
        state.next_in = data;
        state.avail_in = static_cast<std::uint32_t>(size);
        while (state.avail_in > 0) {
            state.next_out = out.data();
            state.avail_out = static_cast<std::uint32_t>(out.size());
            const int status = isal_inflate(&state);
            total += out.size() - state.avail_out;
            if (status < 0) throw std::runtime_error("ISA-L: damaged input");
            // ISAL_BLOCK_FINISH marks the end of one member; the reset lets the rest of the
            // block's input start the next.
            if (state.block_state == ISAL_BLOCK_FINISH) {
                isal_inflate_reset(&state);
                state.crc_flag = ISAL_GZIP;
            }
        }
    });
    return total;
}

std::uint64_t libdeflateInflate(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    // The output buffer starts at 4 MiB and doubles, with the same member tried again from the
    // same offset, until a whole member fits: a 10 MB record goes 4, 8, 16 MiB, and the buffer
    // keeps its largest size for later members.
    std::vector<unsigned char> out(1 << 22);
    std::uint64_t total = 0;
    std::size_t at = 0;
    // `used` is the compressed length of the member just inflated, so `at` steps member by member;
    // an empty file gives 0 without calling libdeflate.
    while (at < file.size()) {
        std::size_t used = 0;
        std::size_t written = 0;
        const libdeflate_result result =
            libdeflate_gzip_decompress_ex(decompressor, file.data() + at, file.size() - at,
                                          out.data(), out.size(), &used, &written);
        if (result == LIBDEFLATE_INSUFFICIENT_SPACE) {
            out.resize(out.size() * 2);
            continue;
        }
        if (result != LIBDEFLATE_SUCCESS) throw std::runtime_error("libdeflate: damaged input");
        total += written;
        at += used;
    }
    libdeflate_free_decompressor(decompressor);
    return total;
}

// Counts what the reader hands on.
class Count : public vlmk::warc::Sink {
public:
    // Only body pieces are summed, so the reader's byte count covers document bodies and need not
    // equal the inflated totals of the libraries.
    std::uint64_t bytes = 0;
    std::uint64_t documents = 0;
    std::uint64_t damages = 0;
    void begin(const vlmk::warc::Document&) override { ++documents; }
    bool body(std::string_view piece) override {
        bytes += piece.size();
        // Returns true for every piece.
        return true;
    }
    void end() override {}
    void discard() override {}
    void damage(const vlmk::warc::Damage&) override { ++damages; }
};

std::uint64_t warcReader(const std::string& path) {
    Count count;
    vlmk::warc::Reader reader(count);
    readBlocks(path, [&](unsigned char* data, std::size_t size) {
        reader.feed(std::string_view(reinterpret_cast<const char*>(data), size));
    });
    reader.finish();
    // Any damage the reader reports ends the benchmark with an exception instead of printing a
    // speed for a damaged file.
    if (count.damages > 0) throw std::runtime_error("the WARC reader found damage");
    return count.bytes;
}

double bestSeconds(const std::function<void()>& run) {
    // Starts at 1e30 so the first of the three runs always sets the best; an exception from a run
    // goes straight to the caller.
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    // Runs the reader once, not best of three, so ru_maxrss (the process's peak resident size, in
    // kilobytes on Linux) reflects that one run.
    if (argc == 3 && std::string(argv[1]) == "--reader") {
        const auto start = std::chrono::steady_clock::now();
        const std::uint64_t bytes = warcReader(argv[2]);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("WARC reader: %.2f s, %llu body bytes, peak memory %ld KiB\n", took.count(),
                    static_cast<unsigned long long>(bytes), usage.ru_maxrss);
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: warc_inflate_bench [--reader] FILE.warc.gz\n");
        return 2;
    }
    const std::string path = argv[1];
    // Opening at the end makes tellg the file size; the speeds are compressed megabytes (1e6
    // bytes) per second, e.g. 500 MB in 2 s gives 250 MB/s.
    std::ifstream probe(path, std::ios::binary | std::ios::ate);
    const double megabytes = static_cast<double>(probe.tellg()) / 1e6;
    std::printf("%s: %.0f MB compressed\n", path.c_str(), megabytes);

    // Runs through the shell of std::system with the path in single quotes; a nonzero exit status
    // stops the benchmark.
    const std::string zcat = "zcat '" + path + "' > /dev/null";
    const double zcatSeconds = bestSeconds([&] {
        if (std::system(zcat.c_str()) != 0) throw std::runtime_error("zcat failed");
    });
    std::printf("%-28s %8.1f MB/s\n", "zcat > /dev/null", megabytes / zcatSeconds);

    struct Library {
        const char* name;
        std::uint64_t (*inflate)(const std::string&);
    };
    const Library libraries[] = {
        {"zlib (streaming)", zlibInflate},
        {"ISA-L (streaming)", isalInflate},
        {"libdeflate (whole buffers)", libdeflateInflate},
        {"WARC reader (documents)", warcReader},
    };
    for (const Library& library : libraries) {
        std::uint64_t inflated = 0;
        // The byte count printed is the one from the last of the three runs; a ratio above 1 means
        // faster than zcat.
        const double seconds = bestSeconds([&] { inflated = library.inflate(path); });
        std::printf("%-28s %8.1f MB/s  (%.2fx zcat; %llu bytes out)\n", library.name,
                    megabytes / seconds, zcatSeconds / seconds,
                    static_cast<unsigned long long>(inflated));
    }
    return 0;
}
