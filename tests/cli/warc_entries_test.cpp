// WARC files as entries: their documents' rows are those of the same pages
// read live, named by target URI and record offset; damage is reported and
// passed over; folders give their WARC files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "cli_run.h"
#include "engine/detail/warc_entry.h"
#include "support/test_support.h"
#include "warc/warc_support.h"

namespace vlmk {
namespace {

using test::LoopbackServer;
using test::Outcome;
using test::percentEncoded;
using test::readFile;
using test::runTool;
using test::TempDir;
using test::writeFile;

// The JSON objects of `out` with what a WARC's document adds taken away;
// `added` counts the objects that had it.
std::string withoutArchived(const std::string& out, int& added) {
    std::istringstream lines(out);
    std::string kept;
    added = 0;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.rfind(",\"warc\":{\"file\":");
        const std::size_t date = line.rfind("},\"date\":\"");
        if (at != std::string::npos && date != std::string::npos && date > at) {
            line = line.substr(0, at) + "}";
            ++added;
        }
        kept += line + "\n";
    }
    return kept;
}

std::vector<nlohmann::json> objects(const std::string& out) {
    std::vector<nlohmann::json> found;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) found.push_back(nlohmann::json::parse(line));
    return found;
}

// wget's crawl of a loopback site, compressed and not, read as entries give
// the rows of its pages fetched live, in the crawl's order, under both rule
// sets and in every output form (JSON objects adding the record's place).
TEST(WarcEntries, RowsAreThoseOfThePagesReadLive) {
    LoopbackServer server;
    // Every address ends in ".html", so the window's rules fetch live what
    // the crawl fetched.
    const std::string chunked =
        "/echo?body=" + percentEncoded("<p>in chunks <a href='c/d.html'>of five</a></p>") +
        "&chunked=1&as=.html";
    const std::string gzip =
        "/gzip?body=" + percentEncoded("<a href=\"/page/zipped.html\">z</a><img src=i.png>") +
        "&as=.html";
    const std::string start =
        "/echo?body=" +
        percentEncoded(
            "<!DOCTYPE html><base href=\"/page/\"><a href=\"one.html\">one</a> "
            "<a href=\"" +
            gzip + "\">gzip</a> <a href=\"" + chunked +
            "\">chunked</a> <a href=\"/status/404\">missing</a> "
            "<a href=\"/echo?body=text&type=text/plain\">text</a> <img src=\"/status/404\">") +
        "&as=.html";
    std::vector<std::string> pages;
    for (const std::string& page : {start, std::string("/page/one.html"), gzip, chunked}) {
        pages.push_back(server.url(page));
    }

    TempDir scratch;
    for (const bool compressed : {true, false}) {
        const int status =
            test::crawlWithWget(pages[0], scratch.file(compressed ? "site-gz" : "site"),
                                scratch.file(compressed ? "gz" : "plain"), compressed);
        // 8: a page answered with an error (the 404 link).
        ASSERT_TRUE(status == 0 || status == 8) << "wget exited with " << status;
    }

    TempDir io;
    for (const char* rules : {"browser", "window"}) {
        for (const std::vector<std::string>& form :
             {std::vector<std::string>{}, {"--with-source"}, {"--json"}, {"--src", "--json"}}) {
            std::vector<std::string> arguments = {"--rules", rules};
            arguments.insert(arguments.end(), form.begin(), form.end());
            std::vector<std::string> live = arguments;
            live.insert(live.end(), pages.begin(), pages.end());
            const Outcome expected = runTool(live, io);
            ASSERT_EQ(expected.status, 0) << expected.err;
            ASSERT_NE(expected.out.find("/page/one.html"), std::string::npos);
            const bool json = !form.empty() && form.back() == "--json";
            for (const char* file : {"gz.warc.gz", "plain.warc"}) {
                SCOPED_TRACE(std::string(rules) + " " + file + " " +
                             (form.empty() ? "" : form.back()));
                std::vector<std::string> fromFile = arguments;
                fromFile.push_back(scratch.file(file));
                const Outcome got = runTool(fromFile, io);
                EXPECT_EQ(got.status, 0) << got.err;
                EXPECT_EQ(got.err, "");
                if (!json) {
                    EXPECT_EQ(got.out, expected.out);
                    continue;
                }
                int added = 0;
                EXPECT_EQ(withoutArchived(got.out, added), expected.out);
                EXPECT_EQ(added, static_cast<int>(objects(got.out).size()));
            }
        }
    }
}

// The objects of warcio's files name the file, and the offset `warcio index`
// gives the record of each document; so does a WARC fetched by address,
// which gives the same rows.
TEST(WarcEntries, JsonNamesTheRecordsAsWarcioIndexDoes) {
    const std::string data = std::string(VLMK_SOURCE_DIR) + "/tests/warc/data/";
    const nlohmann::json documents = nlohmann::json::parse(readFile(data + "documents.json"));
    TempDir io;
    for (const char* name : {"warcio.warc.gz", "warcio.warc"}) {
        SCOPED_TRACE(name);
        std::map<std::string, std::uint64_t> offsets;
        std::istringstream index(readFile(data + name + ".index.jsonl"));
        for (std::string line; std::getline(index, line);) {
            const nlohmann::json entry = nlohmann::json::parse(line);
            if (entry["warc-type"] == "response" || entry["warc-type"] == "resource") {
                offsets[entry["warc-target-uri"]] = entry["offset"];
            }
        }
        const std::string path = data + name;
        const Outcome got = runTool({"--json", path}, io);
        ASSERT_EQ(got.status, 0) << got.err;
        std::vector<std::string> order;
        for (const nlohmann::json& row : objects(got.out)) {
            const std::string document = row["document"];
            if (order.empty() || order.back() != document) order.push_back(document);
            ASSERT_TRUE(offsets.contains(document)) << document;
            EXPECT_EQ(row["warc"]["offset"], offsets[document]) << document;
            EXPECT_EQ(row["warc"]["file"], path);
            EXPECT_EQ(row["date"], "2024-05-01T12:00:00Z");
        }
        std::vector<std::string> uris;
        for (const nlohmann::json& document : documents) uris.push_back(document["uri"]);
        EXPECT_EQ(order, uris);

        // The same file downloaded.
        LoopbackServer server;
        const std::string address =
            server.url("/echo?type=application/warc&body=" + percentEncoded(readFile(path)));
        const Outcome fetched = runTool({"--json", address}, io);
        ASSERT_EQ(fetched.status, 0) << fetched.err;
        int added = 0;
        int addedHere = 0;
        EXPECT_EQ(withoutArchived(fetched.out, added), withoutArchived(got.out, addedHere));
        const std::vector<nlohmann::json> rows = objects(fetched.out);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.front()["warc"]["file"], address);
        EXPECT_EQ(rows.front()["warc"]["offset"], offsets[uris.front()]);
    }
}

// A damaged record: one report naming the file and the offset, the rows of
// the records before it, none of the damaged one, reading on after it, and
// a failed entry; in JSON one object for the damage and none other.
TEST(WarcEntries, DamageIsReportedOnceAndPassedOver) {
    using warc::test::gzipMember;
    using warc::test::http;
    using warc::test::record;
    using warc::test::response;
    const auto page = [](const std::string& name) {
        return response("http://127.0.0.1:8000/" + name + ".html",
                        http("HTTP/1.1 200 OK", "Content-Type: text/html\r\n",
                             "<a href=\"" + name + "/link.html\">x</a>"));
    };
    const std::string before = page("before");
    const std::string damaged = page("damaged");
    const std::string after = page("after");
    std::string longLength = damaged;
    longLength.replace(longLength.find("Content-Length: ") + 16, 2, "99");
    std::string shortLength = damaged;
    shortLength.replace(shortLength.find("Content-Length: ") + 16, 2, "20");
    const std::string memberCut = gzipMember(damaged).substr(0, 30);
    struct Case {
        const char* what;
        std::string file;
        std::uint64_t offset;  // of the damage
    };
    const Case cases[] = {
        {"a gzip member cut short", gzipMember(before) + memberCut + gzipMember(after),
         gzipMember(before).size()},
        {"a Content-Length too long, uncompressed", before + longLength + after, before.size()},
        {"a Content-Length too short, in a member of its own",
         gzipMember(before) + gzipMember(shortLength) + gzipMember(after),
         gzipMember(before).size()},
        {"a record without headers", before + "WARC/1.0\r\n\r\n" + after, before.size()},
    };
    TempDir dir;
    TempDir io;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("damaged.warc");
        writeFile(path, c.file);
        const Outcome got = runTool({"--rules", "window", path}, io);
        EXPECT_EQ(got.status, 1);
        EXPECT_EQ(got.out,
                  "http://127.0.0.1:8000/before.html\n"
                  "http://127.0.0.1:8000/before/link.html\n"
                  "http://127.0.0.1:8000/after.html\n"
                  "http://127.0.0.1:8000/after/link.html\n");
        const std::string report = "vellumark-cli: error while reading " + path +
                                   ":\nWARC damaged at offset " + std::to_string(c.offset) + ": ";
        EXPECT_EQ(got.err.find(report), 0u) << got.err;
        EXPECT_EQ(got.err.find("error while reading", report.size()), std::string::npos) << got.err;

        const Outcome json = runTool({"--json", path}, io);
        EXPECT_EQ(json.status, 1);
        int damages = 0;
        std::vector<std::string> documents;
        for (const nlohmann::json& row : objects(json.out)) {
            if (row.contains("status")) {
                ++damages;
                EXPECT_EQ(row["reason"], "warc");
                EXPECT_EQ(row["document"], path);
                EXPECT_EQ(row["warc"]["file"], path);
                EXPECT_EQ(row["warc"]["offset"], c.offset);
            } else if (row["kind"] == "document") {
                documents.push_back(row["document"]);
            }
        }
        EXPECT_EQ(damages, 1);
        EXPECT_EQ(documents, (std::vector<std::string>{"http://127.0.0.1:8000/before.html",
                                                       "http://127.0.0.1:8000/after.html"}));
    }
}

// A body too long to hold in memory is read from a temporary file, with the
// same rows, and the file goes.
TEST(WarcEntries, LongBodyReadFromATemporaryFile) {
    TempDir temp;
    TempDir dir;
    TempDir io;
    test::ScopedVariable tempVariable("TEMP", temp.path());
    const std::string body =
        "<a href=\"first.html\">" + std::string(17 << 20, ' ') + "<a href=\"last.html\">";
    const std::string file = warc::test::gzipMember(warc::test::response(
        "http://127.0.0.1:8000/long/page.html",
        warc::test::http("HTTP/1.1 200 OK", "Content-Type: text/html\r\n", body)));
    writeFile(dir.file("long.warc.gz"), file);
    const Outcome got = runTool({dir.file("long.warc.gz")}, io);
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out,
              "http://127.0.0.1:8000/long/page.html\n"
              "http://127.0.0.1:8000/long/first.html\n"
              "http://127.0.0.1:8000/long/last.html\n");
    EXPECT_EQ(test::listFolder(temp.path()), std::vector<std::string>{});
}

// Bodies too long to hold in memory wait in temporary files, counted
// against the same bound as bodies held: a run that does not take its
// documents yet finds a few files made ahead (64 MiB of bodies and the one
// that waits for room), not one for every record. Taken, they all come, in
// order, and their files go.
TEST(WarcEntries, BodiesInFilesAheadStayWithinTheBound) {
    TempDir dir;
    TempDir temp;
    test::ScopedVariable tempVariable("TEMP", temp.path());
    const std::string padding(17 << 20, ' ');
    std::string file;
    for (int i = 0; i < 10; ++i) {
        const std::string page = "http://127.0.0.1:8000/p" + std::to_string(i) + ".html";
        file += warc::test::gzipMember(warc::test::response(
            page, warc::test::http("HTTP/1.1 200 OK", "Content-Type: text/html\r\n",
                                   "<a href=\"a.html\">" + padding)));
    }
    writeFile(dir.file("long.warc.gz"), file);
    WarcEntry::Rules rules;
    rules.rules = LinkRules::Window;
    {
        WarcEntry entry(dir.file("long.warc.gz"), ExtractionSettings{}, rules);
        // The reading thread stops once the bound is reached.
        std::size_t made = 0;
        auto steadySince = std::chrono::steady_clock::now();
        const auto giveUp = steadySince + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < giveUp &&
               std::chrono::steady_clock::now() - steadySince < std::chrono::milliseconds(500)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const std::size_t now = test::listFolder(temp.path()).size();
            if (now != made) steadySince = std::chrono::steady_clock::now();
            made = now;
        }
        EXPECT_GE(made, 1u);
        EXPECT_LE(made, 4u);
        std::vector<std::string> pages;
        while (WarcItem* item = entry.next([] {})) {
            EXPECT_EQ(item->kind, WarcItem::Kind::Document);
            pages.push_back(item->addresses.documentAddress);
            entry.release();
        }
        ASSERT_EQ(pages.size(), 10u);
        EXPECT_EQ(pages.back(), "http://127.0.0.1:8000/p9.html");
    }
    EXPECT_EQ(test::listFolder(temp.path()), std::vector<std::string>{});
}

// A WARC file is read again from its start once told, which a pipe cannot
// give: one whose first bytes arrived is refused and named, rather than read
// on from where the telling left it.
TEST(WarcEntries, WarcThroughAPipeIsRefused) {
    const std::string bytes =
        readFile(std::string(VLMK_SOURCE_DIR) + "/tests/warc/data/warcio.warc");
    TempDir dir;
    const std::string fifo = dir.file("crawl.warc");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // Both ends held here, the bytes wait in the pipe for the tool.
    const int end = open(fifo.c_str(), O_RDWR);
    ASSERT_GE(end, 0);
    ASSERT_EQ(write(end, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    TempDir io;
    const Outcome got = runTool({fifo}, io);
    close(end);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_NE(got.err.find("Not a regular file"), std::string::npos) << got.err;
}

// A folder entry gives its WARC files, by name, beside its HTML files, and
// reads their documents.
TEST(WarcEntries, FolderEntriesTakeWarcFiles) {
    const std::string data = std::string(VLMK_SOURCE_DIR) + "/tests/warc/data/";
    TempDir dir;
    writeFile(dir.file("a.html"), "<a href=\"http://127.0.0.1/a\">a</a>");
    writeFile(dir.file("crawl.warc.gz"), readFile(data + "warcio.warc.gz"));
    writeFile(dir.file("notes.txt"), "not read");
    writeFile(dir.file("packed.warc.bz2"), "not read");
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    writeFile(dir.file("sub/Old.WARC"), readFile(data + "warcio.warc"));
    TempDir io;
    const Outcome listed = runTool({"--files", dir.path()}, io);
    EXPECT_EQ(listed.out, dir.file("a.html") + "\n" + dir.file("crawl.warc.gz") + "\n" +
                              dir.file("sub/Old.WARC") + "\n");
    const Outcome read = runTool({"--with-source", dir.path()}, io);
    EXPECT_EQ(read.status, 0) << read.err;
    const Outcome one = runTool({"--with-source", data + "warcio.warc"}, io);
    EXPECT_EQ(read.out, dir.file("a.html") + "\thttp://127.0.0.1/a\n" + one.out + one.out);
}

}  // namespace
}  // namespace vlmk
