// Throughput of the engine alone, on real HTML.
//
//     build/engine_bench [FILE...]
//
// Names are made absolute, so a relative name is read as a local file.
//
// With no files it uses the HTML pages of Debian's python3.11-doc. Prints,
// for the scanner over documents held in memory and for whole runs over the
// files (read, scan, resolve, rows to a sink that only counts them), the best
// of several rounds in MB/s (10^6 bytes per second).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/extraction.h"
#include "engine/scanner.h"

namespace {

using Clock = std::chrono::steady_clock;

struct CountingSink : vlmk::RowSink,
                      vlmk::InputList,
                      vlmk::Reporter,
                      vlmk::MessageBox,
                      vlmk::PointerMode,
                      vlmk::EventLoop,
                      vlmk::LinkOptions {
    std::vector<std::string> files;
    std::size_t rows = 0;
    std::size_t bytes = 0;
    bool srcOn = false;

    void append(std::string_view row) override {
        ++rows;
        bytes += row.size();
    }
    int count() const override { return static_cast<int>(files.size()); }
    std::string textAt(int position) const override { return files.at(position - 1); }
    void report(const std::string& message) override {
        std::fprintf(stderr, "%s\n", message.c_str());
    }
    void information(const std::string&) override {}
    int mode() const override { return 0; }
    void setMode(int) override {}
    void yield() override {}
    bool href() const override { return true; }
    bool src() const override { return srcOn; }
    bool fixed() const override { return true; }
};

std::vector<std::string> defaultFiles() {
    std::vector<std::string> files;
    const std::filesystem::path root = "/usr/share/doc/python3.11/html";
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file() && it->path().extension() == ".html") {
            files.push_back(it->path().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

template <class Work>
double bestSeconds(int rounds, Work&& work) {
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    CountingSink sink;
    // A name the run does not take for a local file would become a web
    // address and a name look-up: every name is made absolute first.
    for (int i = 1; i < argc; ++i)
        sink.files.push_back(std::filesystem::absolute(argv[i]).string());
    if (sink.files.empty()) sink.files = defaultFiles();
    if (sink.files.empty()) {
        std::fprintf(stderr, "engine_bench: no files (install python3.11-doc or name some)\n");
        return 2;
    }
    std::vector<std::string> documents;
    std::size_t total = 0;
    for (const std::string& file : sink.files) {
        documents.push_back(readFile(file));
        total += documents.back().size();
    }
    std::printf("%zu files, %.1f MB\n", documents.size(), total / 1e6);

    for (bool withSrc : {false, true}) {
        double seconds = bestSeconds(5, [&] {
            sink.rows = 0;
            for (const std::string& document : documents) {
                vlmk::ScanPass(document, vlmk::LinkPattern::Href, "http://server/dir", sink);
                if (withSrc)
                    vlmk::ScanPass(document, vlmk::LinkPattern::Src, "http://server/dir", sink);
            }
        });
        std::printf("scanner in memory, href%s: %8.0f MB/s  (%zu rows)\n",
                    withSrc ? "+src" : "     ", total / seconds / 1e6, sink.rows);
    }

    for (int jobs : {1, 4}) {
        vlmk::ExtractionSettings settings;
        settings.downloadsInFlight = jobs;
        double seconds = bestSeconds(5, [&] {
            sink.rows = 0;
            vlmk::Extraction run(vlmk::Host{.inputs = sink,
                                            .results = sink,
                                            .reporter = sink,
                                            .messages = sink,
                                            .pointer = sink,
                                            .events = sink,
                                            .options = sink},
                                 settings);
            run.run();
        });
        std::printf("whole run over files, href, -j %d: %8.0f MB/s  (%zu rows)\n", jobs,
                    total / seconds / 1e6, sink.rows);
    }
    return 0;
}
