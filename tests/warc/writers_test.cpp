// The WARC reader on files of real writers: wget crawling a loopback site
// (run here), and warcio (files and `warcio index` answers recorded in
// data/ by data/make_fixtures.mjs).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/download.h"
#include "support/test_support.h"
#include "warc/warc_support.h"

namespace vlmk::warc::test {
namespace {

using vlmk::test::LoopbackServer;
using vlmk::test::percentEncoded;
using vlmk::test::readFile;
using vlmk::test::TempDir;

// The body of `address` as a client gets it (its codings undone).
std::string served(const std::string& address, const TempDir& scratch) {
    const std::string path = scratch.file("served");
    vlmk::test::writeFile(path, "");
    EXPECT_TRUE(DownloadToFile(address, path)) << address;
    return readFile(path);
}

TEST(WarcWriters, WgetCrawlOfALoopbackSite) {
    LoopbackServer server;
    const std::string chunked =
        "/echo?body=" + percentEncoded("<p>sent in chunks of five</p>") + "&chunked=1";
    const std::string start =
        "/echo?body=" + percentEncoded(
                            "<!DOCTYPE html><title>start</title>"
                            "<a href=\"/page/one\">one</a> <a href=\"/gzip\">gzip</a> "
                            "<a href=\"" +
                            chunked +
                            "\">chunked</a> "
                            "<a href=\"/status/404\">missing</a> "
                            "<a href=\"/echo?body=text&type=text/plain\">text</a>");
    // The 2xx HTML pages, in the order the crawl fetches them.
    const std::vector<std::string> pages = {start, "/page/one", "/gzip", chunked};

    for (const bool compressed : {true, false}) {
        SCOPED_TRACE(compressed ? "compressed" : "--no-warc-compression");
        TempDir scratch;
        const int status = vlmk::test::crawlWithWget(server.url(start), scratch.file("site"),
                                                     scratch.file("crawl"), compressed);
        // 8: a page answered with an error (the 404 link).
        ASSERT_TRUE(status == 0 || status == 8) << "wget exited with " << status;

        const std::string file =
            readFile(scratch.file(compressed ? "crawl.warc.gz" : "crawl.warc"));
        EXPECT_EQ(recognise(file), Recognition::Warc);
        const Read read = readWarc(file, 65536);
        EXPECT_TRUE(read.damages.empty());
        std::vector<std::string> expected;
        for (const std::string& page : pages) expected.push_back(server.url(page));
        EXPECT_EQ(read.uris(), expected);
        for (const ReadDocument& document : read.documents) {
            EXPECT_EQ(document.body, served(document.document.targetUri, scratch))
                << document.document.targetUri;
            EXPECT_FALSE(document.document.date.empty());
            // The offset leads back to the record, alone.
            const std::string_view at = std::string_view(file).substr(document.document.offset);
            const Read again = readWarc(compressed ? at.substr(0, 1 << 16) : at);
            ASSERT_FALSE(again.documents.empty());
            EXPECT_EQ(again.documents[0].document.targetUri, document.document.targetUri);
            EXPECT_EQ(again.documents[0].document.offset, 0u);
        }
        const std::string gzipType =
            read.documents.size() > 2 ? read.documents[2].document.contentType : "";
        EXPECT_EQ(gzipType, "text/html");
    }
}

// The documents of warcio's files are those it wrote, each at the offset
// `warcio index` gives its record, in both forms and any block size.
TEST(WarcWriters, WarcioFilesAndItsIndex) {
    const std::string data = std::string(VLMK_SOURCE_DIR) + "/tests/warc/data/";
    const nlohmann::json documents = nlohmann::json::parse(readFile(data + "documents.json"));
    ASSERT_GE(documents.size(), 4u);
    for (const char* name : {"warcio.warc.gz", "warcio.warc"}) {
        const std::string file = readFile(data + name);
        // The offset of each response and resource record, by target URI.
        std::map<std::string, std::uint64_t> offsets;
        std::istringstream index(readFile(data + name + ".index.jsonl"));
        for (std::string line; std::getline(index, line);) {
            const nlohmann::json entry = nlohmann::json::parse(line);
            const std::string type = entry["warc-type"];
            if (type == "response" || type == "resource") {
                offsets[entry["warc-target-uri"]] = entry["offset"];
            }
        }
        ASSERT_FALSE(offsets.empty());
        for (const std::size_t block : {std::size_t{1}, std::size_t{4096}}) {
            SCOPED_TRACE(std::string(name) + ", blocks of " + std::to_string(block));
            const Read read = readWarc(file, block);
            EXPECT_TRUE(read.damages.empty());
            ASSERT_EQ(read.documents.size(), documents.size());
            for (std::size_t i = 0; i < documents.size(); ++i) {
                const Document& got = read.documents[i].document;
                EXPECT_EQ(read.documents[i].state, "end");
                EXPECT_EQ(got.targetUri, documents[i]["uri"]);
                EXPECT_EQ(got.contentType, documents[i]["contentType"]);
                EXPECT_EQ(read.documents[i].body, documents[i]["body"]);
                ASSERT_TRUE(offsets.contains(got.targetUri)) << got.targetUri;
                EXPECT_EQ(got.offset, offsets[got.targetUri]) << got.targetUri;
            }
        }
    }
}

}  // namespace
}  // namespace vlmk::warc::test
