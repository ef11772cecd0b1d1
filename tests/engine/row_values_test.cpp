// Rows with their kinds and values (ExtractionSettings::keepValues), each
// document announced first with its addresses and <base href>, whether it
// was scanned ahead, at its turn or with no workers; and the finder of the
// <base href> itself, fed in blocks of every size.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <optional>

#include "engine/base_href.h"
#include "engine/extraction.h"
#include "engine/fake_host.h"
#include "engine/run_modes.h"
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
        if (info.hasBase) text += " base " + std::string(info.baseHref);
        calls.push_back("doc:" + text);
    }
    void appendLink(RowKind kind, std::string_view value, std::string_view row) override {
        const char* names[] = {"document", "href", "src"};
        calls.push_back(std::string(names[static_cast<int>(kind)]) + ":" + std::string(value) +
                        "=" + std::string(row));
    }
};

class RowValuesTest : public ::testing::TestWithParam<test::RunMode> {
protected:
    void run(bool keepValues = true, bool findBase = true) {
        ExtractionSettings s;
        s.scanAheadLimit = GetParam().scanAheadLimit;
        s.scanWorkers = GetParam().scanWorkers;
        s.keepValues = keepValues;
        s.findBaseHref = findBase;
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
        extraction.PushButton7_Click();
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
                                   "doc:local base ../up/", "href:../up/=/../up/", "href:y=/y/"}));
}

TEST_P(RowValuesTest, TheBaseIsLookedForOnlyWhenAskedFor) {
    host.entries = {page("a.html", "<base href='b/'><a href='x'>")};
    run(/*keepValues=*/true, /*findBase=*/false);
    EXPECT_EQ(sink.calls, (Strings{"doc:local", "href:b/=/b/", "href:x=/x/"}));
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
    EXPECT_EQ(sink.calls[0],
              "doc:web " + address + " from " + server.url(target) + "/ base /b/");
    EXPECT_EQ(sink.calls[1], "document:" + address + "=" + address);
    EXPECT_EQ(sink.calls[2], "href:/b/=" + addresses.baseAddress + "/b/");
    EXPECT_EQ(sink.calls[3], "href:v=" + addresses.baseAddress + "/v/");
    EXPECT_TRUE(test::listFolder(temp.path()).empty());
}

// Each case fed whole, and in blocks of 1 to 7 bytes.
TEST(BaseHrefFinder, FindsTheFirstBaseWithAnHrefInBlocksOfAnySize) {
    struct Case {
        const char* name;
        std::string document;
        std::optional<std::string> href;
    } cases[] = {
        {"double quotes", "<head><base href=\"http://h/d/\"></head>", "http://h/d/"},
        {"single quotes, any case", "<BASE Target=_top HREF='x/'>", "x/"},
        {"bare value", "<base href=y/z >", "y/z"},
        {"spaces around =", "<base\n href = \"s\" >", "s"},
        {"a > inside the value", "<base href='a>b'>", "a>b"},
        {"a slash for a space", "<base/href=\"q\">", "q"},
        {"first base without href passed over", "<base target=x><base href='2'>", "2"},
        {"only the first counts", "<base href='1'><base href='2'>", "1"},
        {"empty href", "<base href=''>", ""},
        {"href without value", "<base href>", ""},
        {"doubled attribute: the first", "<base href='1' href='2'>", "1"},
        {"<basefont> is no base", "<basefont href='no'>", std::nullopt},
        {"<<base after a <", "<<base href='after'>", "after"},
        {"none", "<a href='x'>", std::nullopt},
        {"tag never closed", "<base href='x'", std::nullopt},
        {"non-UTF-8 byte as its windows-1252 character", "<base href='\xe9/'>", "\xc3\xa9/"},
    };
    for (const Case& c : cases) {
        for (std::size_t size : {c.document.size(), std::size_t{1}, std::size_t{2}, std::size_t{3},
                                 std::size_t{7}}) {
            BaseHrefFinder finder;
            for (std::size_t at = 0; at < c.document.size(); at += size) {
                finder.block(std::string_view(c.document).substr(at, size));
            }
            SCOPED_TRACE(std::string(c.name) + " in blocks of " + std::to_string(size));
            ASSERT_EQ(finder.found(), c.href.has_value());
            if (c.href) {
                EXPECT_EQ(finder.value(), *c.href);
            }
        }
    }
}

TEST(BaseHrefFinder, ATagLongerThanItsLimitIsPassedOver) {
    BaseHrefFinder finder;
    finder.block("<base data='" + std::string(70 << 10, 'x') + "' href='long'>");
    EXPECT_FALSE(finder.found());
    finder.block("<base href='short'>");
    EXPECT_TRUE(finder.found());
    EXPECT_EQ(finder.value(), "short");
}

}  // namespace
}  // namespace vlmk
