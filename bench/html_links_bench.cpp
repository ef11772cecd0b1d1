// The browser rules beside the window's rules on the same documents, held in
// memory: the window's byte scanner (href and src passes), the HTML
// tokenizer's links, the links with the base found first and every value
// resolved (with their lines, as JSON rows need), and the same without lines
// (as text rows need). Prints the throughput of each (by the thread's
// processor time, the best of the rounds) and its ratio to the window's.
//
//     html_links_bench [FILE...]                 (default: python3.11-doc's pages)
//     html_links_bench --only resolved [FILE...] (one round of one mode, for
//                                                 counting instructions)
//     html_links_bench --stream FILE...          (each file read in 64 KiB
//                                                 blocks, twice as a reader
//                                                 that finds the base first
//                                                 does; prints the peak
//                                                 resident memory)
//
//     html_links_bench --dump [FILE...]          (every link and its URL, one a
//                                                 line, to compare two builds)
//
//     html_links_bench --list FILE ...           (the files named in FILE, one
//                                                 a line, as well)
//     html_links_bench --rounds N ...            (rounds of each mode, taking
//                                                 turns; 9 by default)
//     html_links_bench --address URL ...         (the documents' address; by
//                                                 default a file: URL)
//
// Modes: window, links, resolved, text.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/scanner.h"
#include "html/links.h"

namespace {

struct Count : vlmk::RowSink {
    void append(std::string_view row) override { bytes += row.size(); }
    std::size_t bytes = 0;
};

struct Links : vlmk::html::LinkSink {
    void link(const vlmk::html::Link& link) override {
        bytes += link.value.size();
        if (resolver == nullptr) return;
        const auto url = resolver->resolve(link);
        if (url) bytes += url->size();
        if (dump) {
            std::printf("%.*s %.*s %llu %d [%.*s] %s%.*s\n", static_cast<int>(link.tag.size()),
                        link.tag.data(), static_cast<int>(link.kind.size()), link.kind.data(),
                        static_cast<unsigned long long>(link.line), link.ofBase ? 1 : 0,
                        static_cast<int>(link.value.size()), link.value.data(), url ? "" : "null",
                        url ? static_cast<int>(url->size()) : 0, url ? url->data() : "");
        }
    }
    vlmk::html::LinkResolver* resolver = nullptr;
    bool dump = false;
    std::size_t bytes = 0;
};

// The documents' address (--address).
std::string address = "file:///usr/share/doc/page/index.html";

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

// The processor time of this thread, which a machine busy with other work
// disturbs far less than the wall clock.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

template <typename F>
double seconds(F run) {
    const double start = threadSeconds();
    run();
    return threadSeconds() - start;
}

std::size_t window(const std::vector<std::string>& documents) {
    Count count;
    for (const std::string& document : documents) {
        vlmk::ScanPass(document, vlmk::LinkPattern::Href, "/base", count);
        vlmk::ScanPass(document, vlmk::LinkPattern::Src, "/base", count);
    }
    return count.bytes;
}

std::size_t links(const std::vector<std::string>& documents) {
    Links links;
    vlmk::html::LinkReader reader(links, {"href", "src"});
    for (const std::string& document : documents) {
        reader.reset();
        reader.feed(document);
        reader.finish();
    }
    return links.bytes;
}

std::size_t resolved(const std::vector<std::string>& documents, bool lines = true,
                     bool dump = false) {
    Links links;
    vlmk::html::LinkResolver resolver;
    links.resolver = &resolver;
    links.dump = dump;
    vlmk::html::LinkReader reader(links, {"href", "src"});
    reader.keepLines(lines);
    vlmk::html::BaseFinder finder;
    for (const std::string& document : documents) {
        finder.reset();
        if (vlmk::html::BaseFinder::mayHoldBase(document)) {
            finder.feed(document);
            finder.finish();
        }
        resolver.setDocument(address, finder.found() ? &finder.href() : nullptr);
        reader.reset();
        reader.feed(document);
        reader.finish();
    }
    return links.bytes;
}

// Reads each file in blocks: the base finder's pass, then the links'.
int stream(const std::vector<std::string>& files) {
    Links links;
    vlmk::html::LinkResolver resolver;
    links.resolver = &resolver;
    vlmk::html::LinkReader reader(links, {"href", "src"});
    vlmk::html::BaseFinder finder;
    std::vector<char> block(64 * 1024);
    std::size_t total = 0;
    auto readAll = [&](const std::string& file, auto&& feed) {
        std::FILE* in = std::fopen(file.c_str(), "rb");
        if (in == nullptr) return false;
        while (std::size_t size = std::fread(block.data(), 1, block.size(), in)) {
            feed(std::string_view(block.data(), size));
        }
        std::fclose(in);
        return true;
    };
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& file : files) {
        finder.reset();
        if (!readAll(file, [&](std::string_view b) { finder.feed(b); })) {
            std::fprintf(stderr, "cannot read %s\n", file.c_str());
            return 1;
        }
        finder.finish();
        resolver.setDocument(address, finder.found() ? &finder.href() : nullptr);
        reader.reset();
        readAll(file, [&](std::string_view b) {
            total += b.size();
            reader.feed(b);
        });
        reader.finish();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf(
        "%zu files, %.1f MB read in 64 KiB blocks (checksum %zu): %.1f MB/s, peak "
        "resident memory %ld KiB\n",
        files.size(), static_cast<double>(total) / 1e6, links.bytes,
        static_cast<double>(total) / 1e6 / seconds, usage.ru_maxrss);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string only;
    bool streamed = false;
    int rounds = 9;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            only = argv[++i];
        } else if (std::strcmp(argv[i], "--list") == 0 && i + 1 < argc) {
            std::ifstream list(argv[++i]);
            for (std::string name; std::getline(list, name);) {
                if (!name.empty()) files.push_back(name);
            }
        } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--address") == 0 && i + 1 < argc) {
            address = argv[++i];
        } else if (std::strcmp(argv[i], "--dump") == 0) {
            only = "dump";
        } else if (std::strcmp(argv[i], "--stream") == 0) {
            streamed = true;
        } else {
            files.emplace_back(argv[i]);
        }
    }
    if (files.empty()) files = defaultFiles();
    if (streamed) return stream(files);

    std::vector<std::string> documents;
    std::size_t total = 0;
    for (const std::string& file : files) {
        documents.push_back(readFile(file));
        total += documents.back().size();
    }
    const double mb = static_cast<double>(total) / 1e6;
    if (!only.empty()) {
        std::size_t sink = 0;
        if (only == "window") {
            sink = window(documents);
        } else if (only == "links") {
            sink = links(documents);
        } else if (only == "resolved") {
            sink = resolved(documents);
        } else if (only == "text") {
            sink = resolved(documents, false);
        } else if (only == "dump") {
            resolved(documents, true, true);
            return 0;
        } else {
            std::fprintf(stderr, "modes: window, links, resolved, text\n");
            return 2;
        }
        std::printf("%zu documents, %.1f MB, %s (checksum %zu)\n", documents.size(), mb,
                    only.c_str(), sink);
        return 0;
    }
    // The modes take turns, so that a busy spell of the machine falls on
    // each alike; the best round of each counts.
    struct Mode {
        const char* name;
        std::size_t (*run)(const std::vector<std::string>&);
        double seconds = 1e9;
        std::size_t sum = 0;
    };
    Mode modes[] = {
        {"window rules", window},
        {"browser, links only", links},
        {"browser, resolved", [](const std::vector<std::string>& d) { return resolved(d); }},
        {"browser, text rows",
         [](const std::vector<std::string>& d) { return resolved(d, false); }},
    };
    for (int round = 0; round < rounds; ++round) {
        for (Mode& mode : modes) {
            mode.seconds = std::min(mode.seconds, seconds([&] { mode.sum = mode.run(documents); }));
        }
    }
    std::printf("%zu documents, %.1f MB\n", documents.size(), mb);
    for (const Mode& mode : modes) {
        std::printf("%-20s %8.1f MB/s  %5.2fx the window's time (checksum %zu)\n", mode.name,
                    mb / mode.seconds, mode.seconds / modes[0].seconds, mode.sum);
    }
}
