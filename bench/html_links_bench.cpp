// The browser rules beside the window's rules on the same documents, held in
// memory: the window's byte scanner (href and src passes), the HTML
// tokenizer's links, and the links with the base found first and every value
// resolved. Prints the throughput of each and its ratio to the window's.
//
//     html_links_bench FILE...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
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
        if (resolver != nullptr) {
            if (auto url = resolver->resolve(link)) bytes += url->size();
        }
    }
    vlmk::html::LinkResolver* resolver = nullptr;
    std::size_t bytes = 0;
};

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

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> documents;
    std::size_t total = 0;
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        documents.emplace_back(std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>());
        total += documents.back().size();
    }
    std::size_t sink = 0;
    const double window = bestSeconds([&] {
        Count count;
        for (const std::string& document : documents) {
            vlmk::ScanPass(document, vlmk::LinkPattern::Href, "/base", count);
            vlmk::ScanPass(document, vlmk::LinkPattern::Src, "/base", count);
        }
        sink += count.bytes;
    });
    const double tokens = bestSeconds([&] {
        Links links;
        vlmk::html::LinkReader reader(links, {"href", "src"});
        for (const std::string& document : documents) {
            reader.reset();
            reader.feed(document);
            reader.finish();
        }
        sink += links.bytes;
    });
    const double resolved = bestSeconds([&] {
        Links links;
        vlmk::html::LinkResolver resolver;
        links.resolver = &resolver;
        vlmk::html::LinkReader reader(links, {"href", "src"});
        vlmk::html::BaseFinder finder;
        for (const std::string& document : documents) {
            finder.reset();
            if (vlmk::html::BaseFinder::mayHoldBase(document)) {
                finder.feed(document);
                finder.finish();
            }
            resolver.setDocument("file:///usr/share/doc/page/index.html",
                                 finder.found() ? &finder.href() : nullptr);
            reader.reset();
            reader.feed(document);
            reader.finish();
        }
        sink += links.bytes;
    });
    const double mb = static_cast<double>(total) / 1e6;
    std::printf("%zu documents, %.1f MB (checksum %zu)\n", documents.size(), mb, sink);
    std::printf("window rules         %8.1f MB/s\n", mb / window);
    std::printf("browser, links only  %8.1f MB/s  %.2fx the window's time\n", mb / tokens,
                tokens / window);
    std::printf("browser, resolved    %8.1f MB/s  %.2fx the window's time\n", mb / resolved,
                resolved / window);
}
