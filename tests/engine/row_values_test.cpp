// Rows with their kinds and values (ExtractionSettings::keepValues), each
// document announced first with its addresses, and the links of the browser
// rules, whether they were scanned ahead, at their turn or with no workers.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <optional>

#include "engine/extraction.h"
#include "engine/fake_host.h"
#include "engine/run_modes.h"
#include "html/links.h"
#include "support/test_support.h"

namespace vlmk {
namespace {

using test::FakeHost;
using test::TempDir;
using test::writeFile;
using Strings = std::vector<std::string>;

// Every byte but letters and digits as %XX, for a query value.
std::string percentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte)) {
            out.push_back(c);
        } else {
            out += {'%', kHex[byte >> 4], kHex[byte & 15]};
        }
    }
    return out;
}

// Records what a run that keeps values gives, one text per call.
class RecordingSink : public RowSink {
public:
    Strings calls;
    void append(std::string_view row) override { calls.push_back("row:" + std::string(row)); }
    void beginDocument(const DocumentInfo& info) override {
        std::string text = info.local ? "local" : "web " + std::string(info.address);
        if (!info.fetchedFrom.empty()) text += " from " + std::string(info.fetchedFrom);
        calls.push_back("doc:" + text);
    }
    void appendLink(RowKind kind, std::string_view value, std::string_view row) override {
        const char* names[] = {"document", "href", "src"};
        calls.push_back(std::string(names[static_cast<int>(kind)]) + ":" + std::string(value) +
                        "=" + std::string(row));
    }
    void browserLink(const html::Link& link, std::optional<std::string_view> url) override {
        calls.push_back(std::string(link.kind) + " " + std::string(link.tag) + ":" +
                        std::string(link.value) + "@" + std::to_string(link.line) + "=" +
                        std::string(url ? *url : "null"));
    }
};

class RowValuesTest : public ::testing::TestWithParam<test::RunMode> {
protected:
    void run(bool keepValues = true, LinkRules rules = LinkRules::Window,
             std::vector<std::string> attributes = {}) {
        ExtractionSettings s;
        s.scanAheadLimit = GetParam().scanAheadLimit;
        s.scanWorkers = GetParam().scanWorkers;
        s.keepValues = keepValues;
        s.rules = rules;
        s.attributes = std::move(attributes);
        Host h = host.host();
        Extraction extraction(Host{.inputs = h.inputs,
                                   .results = sink,
                                   .reporter = h.reporter,
                                   .messages = h.messages,
                                   .pointer = h.pointer,
                                   .events = h.events,
                                   .options = h.options,
                                   .observer = h.observer},
                              s);
        extraction.run();
    }
    std::string page(const std::string& name, const std::string& body) {
        writeFile(dir.file(name), body);
        return dir.file(name);
    }

    TempDir dir;
    TempDir temp;
    test::ScopedVariable tempFolder{"TEMP", temp.path()};
    FakeHost host;
    RecordingSink sink;
};

INSTANTIATE_TEST_SUITE_P(Modes, RowValuesTest, ::testing::ValuesIn(test::kRunModes),
                         test::runModeName);

TEST_P(RowValuesTest, RowsCarryTheirKindAndValueAfterTheirDocument) {
    host.srcOn = true;
    host.entries = {page("a.html", "<img src='i.gif'><a href='/x.htm'>"),
                    page("b.html", "<base href='../up/'><a HREF=\"y\">")};
    run();
    EXPECT_EQ(sink.calls, (Strings{"doc:local", "href:/x.htm=/x.htm", "src:i.gif=/i.gif/",
                                   "doc:local", "href:../up/=/../up/", "href:y=/y/"}));
}

TEST_P(RowValuesTest, WithoutValuesTheSinkGetsRowsAlone) {
    host.entries = {page("a.html", "<base href='b/'><a href='x'>")};
    run(/*keepValues=*/false);
    EXPECT_EQ(sink.calls, (Strings{"row:/b/", "row:/x/"}));
}

TEST_P(RowValuesTest, AWebDocumentTellsWhereItFinallyCameFrom) {
    test::LoopbackServer server;
    const std::string target = "/echo?body=%3Cbase+href%3D%22%2Fb%2F%22%3E+href%3D%27v%27";
    const std::string entry = server.url("/redirect?to=" + percentEncode(target));
    host.entries = {entry};
    run();
    DocumentAddresses addresses;
    NormalizeAddress(entry, addresses);
    const std::string& address = addresses.documentAddress;
    ASSERT_EQ(sink.calls.size(), 4u) << ::testing::PrintToString(sink.calls);
    // The normalised entry gained a final "/", which the redirect keeps.
    EXPECT_EQ(sink.calls[0], "doc:web " + address + " from " + server.url(target) + "/");
    EXPECT_EQ(sink.calls[1], "document:" + address + "=" + address);
    EXPECT_EQ(sink.calls[2], "href:/b/=" + addresses.baseAddress + "/b/");
    EXPECT_EQ(sink.calls[3], "href:v=" + addresses.baseAddress + "/v/");
    EXPECT_TRUE(test::listFolder(temp.path()).empty());
}

// Under the browser rules the links of a document come in document order,
// resolved against its first <base>, a local document's file: URL or where
// a web document finally came from, with its header's encoding.
TEST_P(RowValuesTest, BrowserRulesResolveAsTheBrowserDoes) {
    host.srcOn = true;
    // Not UTF-8: taken as windows-1252.
    const std::string local =
        page("my page.html", "<img src='i.gif'><a href='x?q=\xE9'><a data-x='http://[::1'>");
    test::LoopbackServer server;
    const std::string body = "%3Ca+href%3D%27w%3Fq%3D%E9%27%3E%3Cbase+href%3D%22%2Fb%2F%22%3E";
    const std::string target = "/echo?type=text%2Fhtml%3Bcharset%3Dlatin1&body=" + body;
    const std::string entry = server.url("/redirect?to=" + percentEncode(target));
    host.entries = {local, entry};
    run(/*keepValues=*/true, LinkRules::Browser, {"data-x"});
    const std::string folder = "file://" + dir.path();
    EXPECT_EQ(sink.calls, (Strings{"doc:local", "src img:i.gif@1=" + folder + "/i.gif",
                                   "href a:x?q=\xC3\xA9@1=" + folder + "/x?q=%E9",
                                   "data-x a:http://[::1@1=null",
                                   // The address as given: nothing appended.
                                   "doc:web " + entry + " from " + server.url(target),
                                   "document:" + entry + "=" + entry,
                                   "href a:w?q=\xC3\xA9@1=" + server.url("/b/w?q=%E9"),
                                   "href base:/b/@1=" + server.url("/b/")}));
}

// A document longer than the text held while its base is looked for is
// read again, in every mode, with the same rows; without values, the rows
// are the URLs of the links that resolve.
TEST_P(RowValuesTest, BrowserRulesReadALongDocumentAgainForItsBase) {
    std::string filler;
    while (filler.size() < (3u << 20) / 2) filler += "<p>text text text text text text</p>\n";
    host.entries = {page(
        "long.html", "<a href=a><a href='http://[::1'>" + filler + "<base href='http://h/d/'>")};
    run(/*keepValues=*/false, LinkRules::Browser);
    EXPECT_EQ(sink.calls, (Strings{"row:http://h/d/a", "row:http://h/d/"}));
    sink.calls.clear();
    run(/*keepValues=*/true, LinkRules::Browser);
    EXPECT_EQ(sink.calls,
              (Strings{"doc:local", "href a:a@1=http://h/d/a", "href a:http://[::1@1=null",
                       "href base:http://h/d/@" + std::to_string(1 + filler.size() / 37) +
                           "=http://h/d/"}));
}

}  // namespace
}  // namespace vlmk
