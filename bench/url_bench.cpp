// The URL parser on the links of documents: one resolution of a typical
// relative link against an https base (parse and serialise), an absolute
// address, an international host (through ICU), and the first two through
// the resolver that keeps its base.
#include <benchmark/benchmark.h>

#include <string>

#include "url/url.h"

namespace {

constexpr const char* kBase = "https://example.com/docs/guide/page.html";

void resolveOne(benchmark::State& state, const char* input) {
    vlmk::url::Parser parser;
    vlmk::url::Url base;
    vlmk::url::Url url;
    if (!parser.parse(kBase, nullptr, base)) state.SkipWithError("base");
    std::string out;
    for (auto _ : state) {
        if (!parser.parse(input, &base, url)) state.SkipWithError("input");
        out.clear();
        url.appendHref(out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(out);
}

void RelativeLink(benchmark::State& state) { resolveOne(state, "../a/b.html?x=1"); }
BENCHMARK(RelativeLink);

void AbsoluteAddress(benchmark::State& state) {
    resolveOne(state, "https://www.example.org/a/b.html?x=1#top");
}
BENCHMARK(AbsoluteAddress);

void InternationalHost(benchmark::State& state) {
    resolveOne(state, "//m\xc3\xbcnchen.example/a/b.html");
}
BENCHMARK(InternationalHost);

// The same links through url::Resolver, which keeps its base's
// serialisation and writes the usual references in one pass.
void resolveQuickly(benchmark::State& state, const char* input) {
    vlmk::url::Parser parser;
    vlmk::url::Url base;
    if (!parser.parse(kBase, nullptr, base)) state.SkipWithError("base");
    vlmk::url::Resolver resolver;
    resolver.setBase(&base);
    std::string out;
    for (auto _ : state) {
        if (!resolver.resolve(input, out)) state.SkipWithError("input");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(out);
}

void RelativeLinkResolver(benchmark::State& state) { resolveQuickly(state, "../a/b.html?x=1"); }
BENCHMARK(RelativeLinkResolver);

void AbsoluteAddressResolver(benchmark::State& state) {
    resolveQuickly(state, "https://www.example.org/a/b.html?x=1#top");
}
BENCHMARK(AbsoluteAddressResolver);

}  // namespace

BENCHMARK_MAIN();
