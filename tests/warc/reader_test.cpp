// The WARC reader on files made by hand: which records are documents, the
// codings of their bodies, the three forms of compression, blocks of every
// size, and damage of each kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "warc/warc_support.h"

namespace vlmk::warc::test {
namespace {

// The three shapes a test file can take: bare records, each record in its own gzip member, or all
// records together in a single gzip member.
enum class Form { Plain, PerRecord, OneStream };

// Only used to label SCOPED_TRACE output.
const char* name(Form form) {
    return form == Form::Plain       ? "uncompressed"
           : form == Form::PerRecord ? "per record"
                                     : "one stream";
}

// A file of `records` in `form`, and the offset of each record as the
// reader gives it: of its member, or in the uncompressed bytes.
struct File {
    std::string bytes;
    // For PerRecord, where each record's gzip member starts in the compressed bytes. For Plain and
    // OneStream, where the record starts in the uncompressed concatenation. These are the offsets
    // the reader is expected to report.
    std::vector<std::uint64_t> offsets;
};

// Example: records of 100 and 50 bytes give offsets {0, 100} for Plain and OneStream. OneStream's
// bytes are then one member of all 150 bytes. PerRecord gives {0, m}, where m is the size of the
// first record's member.
File make(const std::vector<std::string>& records, Form form) {
    File file;
    std::string plain;
    for (const std::string& record : records) {
        if (form == Form::PerRecord) {
            // Pushed before the member is appended, so the offset is where that member begins.
            file.offsets.push_back(file.bytes.size());
            file.bytes += gzipMember(record);
        } else {
            file.offsets.push_back(plain.size());
        }
        // Built in every form, but only Plain and OneStream use it after the loop.
        plain += record;
    }
    if (form == Form::Plain) file.bytes = plain;
    if (form == Form::OneStream) file.bytes = gzipMember(plain);
    return file;
}

// Gives an HTML body of a few kilobytes whose content depends on `name`. The damage test relies on
// this to rebuild the expected body from a URI alone. `i * 7919 % 1000` only varies the link
// paths: i = 1 gives 919, i = 2 gives 838.
std::string page(std::string_view name) {
    std::string text =
        "<!DOCTYPE html><html><head><title>" + std::string(name) + "</title></head><body>\n";
    for (int i = 0; i < 40; ++i) {
        text += "<p><a href=\"/" + std::string(name) + "/" + std::to_string(i * 7919 % 1000) +
                ".html\">link " + std::to_string(i) + "</a></p>\n";
    }
    return text + "</body></html>\n";
}

// A response record for a 200 OK text/html message with `body`.
std::string htmlResponse(std::string_view uri, std::string_view body) {
    return response(uri, http("HTTP/1.1 200 OK", "Content-Type: text/html\r\n", body));
}

// Of the sixteen records, the expected list keeps only responses with a 2xx HTTP status whose type
// is HTML or absent, plus resource records that are HTML or untyped. A WARC-Target-URI in angle
// brackets comes back without them.
TEST(WarcReader, SelectsTheDocumentsInEveryFormAndBlockSize) {
    struct Expected {
        // Used to look up the expected offset in `File::offsets`.
        std::size_t record;  // index in `records`
        std::string uri;
        std::string contentType;
        std::string body;
    };
    const std::string warcinfo = record(
        "WARC-Type: warcinfo\r\nWARC-Date: 2024-05-01T12:00:00Z\r\n"
        "Content-Type: application/warc-fields\r\n",
        "software: by hand\r\n");
    const std::vector<std::string> records = {
        warcinfo,
        record("WARC-Type: request\r\nWARC-Target-URI: <http://127.0.0.1/a>\r\n",
               "GET /a HTTP/1.1\r\n\r\n"),
        // 1.0's angle brackets go; the status may say HTTP/1.0.
        response("<http://127.0.0.1/a>",
                 http("HTTP/1.0 200 OK", "Content-Type: text/html; charset=utf-8\r\n", page("a"))),
        response("http://127.0.0.1/missing",
                 http("HTTP/1.1 404 Not Found", "Content-Type: text/html\r\n", page("404"))),
        response("http://127.0.0.1/moved",
                 http("HTTP/1.1 301 Moved", "Location: /a\r\nContent-Type: text/html\r\n", "")),
        response("http://127.0.0.1/logo.png",
                 http("HTTP/1.1 200 OK", "Content-Type: image/png\r\n", "\x89PNG")),
        response("http://127.0.0.1/untyped", http("HTTP/1.1 200 OK", "Server: x\r\n", page("b"))),
        response("http://127.0.0.1/x.xhtml",
                 http("HTTP/1.1 203 Non-Authoritative", "content-type: Application/XHTML+XML\r\n",
                      page("c"))),
        record("WARC-Type: revisit\r\nWARC-Target-URI: http://127.0.0.1/a\r\n"
               "Content-Type: application/http; msgtype=response\r\n",
               http("HTTP/1.1 200 OK", "Content-Type: text/html\r\n", "")),
        record("WARC-Type: metadata\r\nWARC-Target-URI: http://127.0.0.1/a\r\n"
               "Content-Type: text/html\r\n",
               page("metadata")),
        record("WARC-Type: conversion\r\nWARC-Target-URI: http://127.0.0.1/a\r\n"
               "Content-Type: text/html\r\n",
               page("conversion")),
        // A DNS answer is a response record, but no HTTP one.
        record(
            "WARC-Type: response\r\nWARC-Target-URI: dns:127.0.0.1\r\nContent-Type: text/dns\r\n",
            "20240501120000\r\n127.0.0.1 IN A 127.0.0.1\r\n"),
        record("WARC-Type: resource\r\nWARC-Target-URI: file:///site/d.html\r\n"
               "WARC-Date: 2024-05-02T00:00:00Z\r\nContent-Type: text/html\r\n",
               page("d"), "WARC/1.1"),
        record("WARC-Type: resource\r\nWARC-Target-URI: file:///site/notes.txt\r\n"
               "Content-Type: text/plain\r\n",
               "plain text"),
        // Folded header lines, header names in any case, no Content-Type.
        record("warc-type: resource\r\nWARC-Target-URI:\r\n file:///site/e.html\r\n"
               "WARC-Date: 2024-05-03T00:00:00Z\r\n",
               page("e")),
        response("http://127.0.0.1/empty",
                 http("HTTP/1.1 200 OK", "Content-Type: text/html\r\n", "")),
    };
    // For responses, the content type is the HTTP one, kept with its parameters and original case.
    // For resources it is the WARC one. It is empty when the header is missing.
    const std::vector<Expected> expected = {
        {2, "http://127.0.0.1/a", "text/html; charset=utf-8", page("a")},
        {6, "http://127.0.0.1/untyped", "", page("b")},
        {7, "http://127.0.0.1/x.xhtml", "Application/XHTML+XML", page("c")},
        {12, "file:///site/d.html", "text/html", page("d")},
        {14, "file:///site/e.html", "", page("e")},
        {15, "http://127.0.0.1/empty", "text/html", ""},
    };
    // Each form is read with blocks of 1, 3, 1000 and the whole file. The smallest blocks split
    // header lines, CR LF pairs and gzip headers across separate `feed` calls.
    for (const Form form : {Form::Plain, Form::PerRecord, Form::OneStream}) {
        const File file = make(records, form);
        for (const std::size_t block :
             {std::size_t{1}, std::size_t{3}, std::size_t{1000}, file.bytes.size()}) {
            SCOPED_TRACE(std::string(name(form)) + ", blocks of " + std::to_string(block));
            const Read read = readWarc(file.bytes, block);
            // gtest evaluates the streamed message only when the expectation fails, so `front()`
            // is reached only when there is a damage.
            EXPECT_TRUE(read.damages.empty()) << read.damages.front().reason;
            // An ASSERT, so the loop below never indexes past `documents`.
            ASSERT_EQ(read.documents.size(), expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i) {
                const ReadDocument& got = read.documents[i];
                EXPECT_EQ(got.state, "end");
                EXPECT_EQ(got.document.targetUri, expected[i].uri);
                EXPECT_EQ(got.document.contentType, expected[i].contentType);
                // Checks that the offset the reader reports matches the one `make` computed for
                // this form.
                EXPECT_EQ(got.document.offset, file.offsets[expected[i].record]) << i;
                EXPECT_EQ(got.body, expected[i].body) << i;
            }
            // Document 0 takes its WARC-Date from `response()`. Document 4 takes it from the
            // folded resource record's own header.
            EXPECT_EQ(read.documents[0].document.date, "2024-05-01T12:00:00Z");
            EXPECT_EQ(read.documents[4].document.date, "2024-05-03T00:00:00Z");
        }
    }
}

TEST(WarcReader, UndoesTheCodingsStoredAsReceived) {
    const std::string body = page("coded");
    // Splits `bytes` into chunks of 97 bytes, each preceded by its lowercase hex size and
    // `extension`. Example: 200 bytes give "61", "61" and "6" chunks, then the last-chunk line
    // "0". The caller supplies the final blank line or trailer fields.
    const auto chunks = [](std::string_view bytes, std::string_view extension = "") {
        std::string out;
        for (std::size_t at = 0; at < bytes.size(); at += 97) {
            const std::string_view chunk = bytes.substr(at, 97);
            char size[16];
            // A chunk is at most 97 bytes, so its size takes at most two hex digits.
            std::snprintf(size, sizeof size, "%zx", chunk.size());
            out += size + std::string(extension) + "\r\n" + std::string(chunk) + "\r\n";
        }
        return out + "0\r\n";
    };
    struct Case {
        const char* name;
        std::string headers;
        std::string payload;
    };
    // The "stored decoded" cases declare a coding whose bytes are already plain. Like the identity
    // case, the reader must still give the plain body and report no damage. Deflate is tried both
    // zlib-wrapped (windowBits 15) and raw (-15).
    const Case cases[] = {
        {"chunked", "Transfer-Encoding: chunked\r\n", chunks(body) + "\r\n"},
        {"chunked, extensions and trailer fields", "Transfer-Encoding: Chunked\r\n",
         chunks(body, ";name=\"v\"") + "Expires: never\r\n\r\n"},
        {"gzip", "Content-Encoding: gzip\r\n", gzipMember(body)},
        {"x-gzip", "Content-Encoding: x-gzip\r\n", gzipMember(body)},
        {"deflate as zlib", "Content-Encoding: deflate\r\n", deflateWith(body, 15)},
        {"deflate raw", "Content-Encoding: deflate\r\n", deflateWith(body, -15)},
        {"chunked gzip", "Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n",
         chunks(gzipMember(body)) + "\r\n"},
        {"gzip stored decoded", "Content-Encoding: gzip\r\n", body},
        {"chunked stored decoded", "Transfer-Encoding: chunked\r\n", body},
        {"a coding not undone here is handed on", "Content-Encoding: identity\r\n", body},
    };
    for (const Case& coded : cases) {
        // The record is itself gzipped, so the reader undoes the WARC compression and then the
        // HTTP coding.
        const std::string file = gzipMember(response(
            "http://127.0.0.1/c",
            http("HTTP/1.1 200 OK", "Content-Type: text/html\r\n" + coded.headers, coded.payload)));
        for (const std::size_t block : {std::size_t{1}, file.size()}) {
            SCOPED_TRACE(std::string(coded.name) + ", blocks of " + std::to_string(block));
            const Read read = readWarc(file, block);
            // `uris()` defaults to the "end" state, so this also checks that the single document
            // ended whole.
            ASSERT_EQ(read.uris(), std::vector<std::string>{"http://127.0.0.1/c"});
            EXPECT_EQ(read.documents[0].body, body);
            EXPECT_TRUE(read.damages.empty());
        }
    }
}

// The body is pushed past 8 MiB (8 << 20 bytes). Each page appended is named by the current size.
TEST(WarcReader, HandsALargeBodyOnInPiecesAndSkipsWhatTheSinkRefuses) {
    std::string body;
    while (body.size() < (8u << 20)) body += page(std::to_string(body.size()));
    const std::string file = gzipMember(htmlResponse("http://127.0.0.1/big", body)) +
                             gzipMember(htmlResponse("http://127.0.0.1/next", page("next")));

    // Fed in 64 KiB blocks.
    const Read whole = readWarc(file, 1 << 16);
    ASSERT_EQ(whole.uris(),
              (std::vector<std::string>{"http://127.0.0.1/big", "http://127.0.0.1/next"}));
    EXPECT_EQ(whole.documents[0].body, body);
    // The body must arrive in pieces of at most 256 KiB (1 << 18), never as one 8 MiB string.
    EXPECT_LE(whole.documents[0].largestPiece, 1u << 18);

    // A sink that wants only the first 1000 bytes gets no more than one
    // piece past them, and the reading goes on as before.
    const Read capped = readWarc(file, 1 << 16, 1000);
    ASSERT_EQ(capped.uris(), whole.uris());
    // The piece that crosses the limit starts below 1000 bytes and adds at most 1 << 18. So the
    // total stays under 1000 + 262144.
    EXPECT_LT(capped.documents[0].body.size(), 1000u + (1u << 18));
    // What was kept is an exact prefix of the body.
    EXPECT_EQ(capped.documents[0].body, body.substr(0, capped.documents[0].body.size()));
    // Refusing one body must not disturb the record after it.
    EXPECT_EQ(capped.documents[1].body, page("next"));
}

// `recognise` returns NeedMore while the bytes so far could still start a record, Warc once they
// do, and NotWarc once they cannot.
TEST(WarcReader, RecognisesAWarcFileByItsFirstBytes) {
    const std::string plain = htmlResponse("http://127.0.0.1/a", page("a"));
    const std::string gzip = gzipMember(plain);
    struct Case {
        const char* name;
        std::string start;
        Recognition expected;
    };
    // A complete member holding only "WARC" ends before a record line could. It is therefore
    // NotWarc, unlike the bare prefix "WARC/1". "WARC/0.17" is refused even though it starts like
    // a record line.
    const Case cases[] = {
        {"uncompressed 1.0", plain, Recognition::Warc},
        {"uncompressed 1.1", "WARC/1.1\r\nWARC-Type: warcinfo\r\n", Recognition::Warc},
        {"gzip", gzip, Recognition::Warc},
        {"the first bytes of a gzip member", gzip.substr(0, 12), Recognition::NeedMore},
        {"a prefix of the record line", "WARC/1", Recognition::NeedMore},
        {"nothing yet", "", Recognition::NeedMore},
        {"another version", "WARC/0.17\r\n", Recognition::NotWarc},
        {"an HTML page", "<!DOCTYPE html><html>", Recognition::NotWarc},
        {"a gzipped HTML page", gzipMember("<!DOCTYPE html><html>"), Recognition::NotWarc},
        {"a short gzip member", gzipMember("WARC"), Recognition::NotWarc},
        {"a broken gzip header", "\x1F\x8B\x09\x00\x00\x00\x00\x00\x00\x03", Recognition::NotWarc},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(recognise(test.start), test.expected) << test.name;
    }
}

TEST(WarcReader, TellsEachDamageThenGoesOnAtTheNextRecord) {
    const std::vector<std::string> records = {
        htmlResponse("http://127.0.0.1/r0", page("r0")),
        htmlResponse("http://127.0.0.1/r1", page("r1")),
        htmlResponse("http://127.0.0.1/r2", page("r2")),
        htmlResponse("http://127.0.0.1/r3", page("r3")),
    };
    // A record's target URI, built from its index.
    const auto uri = [](int n) { return "http://127.0.0.1/r" + std::to_string(n); };
    // Record 1 with its Content-Length changed by `by`.
    const auto wrongLength = [&](int by) {
        std::string bad = records[1];
        // The 16 characters of "Content-Length: " are skipped. The first match is the WARC header,
        // since the HTTP headers here have none. Example: with by = -10, a length of 2500 becomes
        // 2490.
        const std::size_t at = bad.find("Content-Length: ") + 16;
        const std::size_t end = bad.find('\r', at);
        bad.replace(at, end - at, std::to_string(std::stoll(bad.substr(at, end - at)) + by));
        return bad;
    };
    // Each part becomes its own gzip member; offsets mark where the members start.
    const auto members = [&](const std::vector<std::string>& parts) {
        File file;
        for (const std::string& part : parts) {
            file.offsets.push_back(file.bytes.size());
            file.bytes += gzipMember(part);
        }
        return file;
    };
    // The parts are joined uncompressed; offsets mark where the parts start.
    const auto plain = [&](const std::vector<std::string>& parts) {
        File file;
        for (const std::string& part : parts) {
            file.offsets.push_back(file.bytes.size());
            file.bytes += part;
        }
        return file;
    };

    struct Case {
        const char* name;
        std::string bytes;
        // Documents that ended whole.
        std::vector<std::string> documents;  // whole, in order
        // Documents begun and then discarded.
        std::vector<std::string> voided;
        // Each reported damage as its offset and reason.
        std::vector<std::pair<std::uint64_t, std::string>> damages;
    };
    std::vector<Case> cases;
    {
        File file = members(records);
        const std::string second = gzipMember(records[1]);
        std::string cut = file.bytes;
        // Drops the second half of record 1's member, so record 2's member follows directly. This
        // relies on `gzipMember` giving the same bytes for the same input, so `second.size()` is
        // the member's length in the file.
        cut.erase(file.offsets[1] + second.size() / 2, second.size() - second.size() / 2);
        cases.push_back({"a gzip member cut short, then whole ones",
                         cut,
                         {uri(0), uri(2), uri(3)},
                         {uri(1)},
                         {{file.offsets[1], "damaged gzip data"}}});
        // The last 40 bytes are cut, so the member just stops. That gives "cut short", rather than
        // the "damaged" reported when another member's bytes follow.
        cases.push_back({"the last gzip member cut short",
                         file.bytes.substr(0, file.bytes.size() - 40),
                         {uri(0), uri(1), uri(2)},
                         {uri(3)},
                         {{file.offsets[3], "gzip member cut short"}}});
        std::string flipped = file.bytes;
        // Inverts 40 bytes starting 200 bytes into record 2's member, which breaks its deflate
        // data.
        for (std::size_t at = file.offsets[2] + 200; at < file.offsets[2] + 240; ++at) {
            flipped[at] = static_cast<char>(~flipped[at]);
        }
        cases.push_back({"corrupt deflate data in a member",
                         flipped,
                         {uri(0), uri(1), uri(3)},
                         {uri(2)},
                         {{file.offsets[2], "damaged gzip data"}}});
        std::string garbage = file.bytes;
        // The text starts exactly at offsets[2], where the damage is reported. Record 2's member
        // moves after it and is still read, so nothing is voided.
        garbage.insert(file.offsets[2], "garbage between members\n");
        cases.push_back({"bytes between gzip members",
                         garbage,
                         {uri(0), uri(1), uri(2), uri(3)},
                         {},
                         {{file.offsets[2], "no gzip member here"}}});
    }
    {
        // A member whose check fails, though what it gave holds a record of
        // the right length with its blank lines after it (corrupt data can
        // give that): the record is void whatever follows it in the member.
        const auto wrongCheck = [](std::string member) {
            // Flips one bit in the first byte of the gzip trailer, which holds the CRC-32. The
            // deflate data stays intact, so the record decompresses fully and only the check
            // fails.
            member[member.size() - 8] = static_cast<char>(member[member.size() - 8] ^ 1);
            return member;
        };
        // Rebuilds the per-record file with member `at` replaced. Later offsets shift, but the
        // cases here only use offsets[1], which stays the same.
        const auto with = [&](std::size_t at, const std::string& member) {
            File file = members(records);
            const std::string old = gzipMember(records[at]);
            file.bytes.replace(file.offsets[at], old.size(), member);
            return file.bytes;
        };
        const File file = members(records);
        // A single damage is expected. The stray bytes in a failed member are not reported
        // separately.
        cases.push_back({"a member whose check fails, stray bytes after its record",
                         with(1, wrongCheck(gzipMember(records[1] + "<p>stray</p>\n"))),
                         {uri(0), uri(2), uri(3)},
                         {uri(1)},
                         {{file.offsets[1], "damaged gzip data"}}});
        cases.push_back({"a member whose check fails, its record alone",
                         with(1, wrongCheck(gzipMember(records[1]))),
                         {uri(0), uri(2), uri(3)},
                         {uri(1)},
                         {{file.offsets[1], "damaged gzip data"}}});
        // Stray bytes in a whole member are told; its record stands.
        const std::string stray = records[1] + "stray\r\n";
        // This damage offset counts uncompressed bytes across all members. Example: if records 0
        // and 1 are 3000 bytes each, the stray bytes are reported at 6000.
        cases.push_back({"stray bytes after the record in a whole member",
                         with(1, gzipMember(stray)),
                         {uri(0), uri(1), uri(2), uri(3)},
                         {},
                         {{records[0].size() + records[1].size(), "no WARC record here"}}});
        // Two records in one member: the first is whole once the second
        // starts; the second stands or falls with the member, and is at
        // its place in the uncompressed bytes.
        const File two = members({records[0], records[1] + records[2], records[3]});
        cases.push_back(
            {"two records in one member", two.bytes, {uri(0), uri(1), uri(2), uri(3)}, {}, {}});
        // Replaces the merged member, whose length is offsets[2] - offsets[1], with a copy whose
        // check fails.
        File twoBad = two;
        twoBad.bytes.replace(twoBad.offsets[1], twoBad.offsets[2] - twoBad.offsets[1],
                             wrongCheck(gzipMember(records[1] + records[2])));
        // Record 1 stands, because record 2 had begun before the check failed. The damage is
        // reported where record 2 starts in the uncompressed bytes.
        cases.push_back({"two records in one member whose check fails",
                         twoBad.bytes,
                         {uri(0), uri(1), uri(3)},
                         {uri(2)},
                         {{records[0].size() + records[1].size(), "damaged gzip data"}}});
    }
    // In a gzip member, a length too long runs past the member's end. A length too short leaves
    // the bytes after the block without the record's closing blank lines.
    for (const int by : {+10, -10, +200}) {
        const File file = members({records[0], wrongLength(by), records[2], records[3]});
        cases.push_back(
            {by > 0 ? "gzip: Content-Length too long" : "gzip: Content-Length too short",
             file.bytes,
             {uri(0), uri(2), uri(3)},
             {uri(1)},
             {{file.offsets[1], by > 0 ? "Content-Length runs past the gzip member"
                                       : "Content-Length does not end the record"}}});
    }
    {
        const File file = plain({records[0], wrongLength(-10), records[2], records[3]});
        cases.push_back({"uncompressed: Content-Length too short",
                         file.bytes,
                         {uri(0), uri(2), uri(3)},
                         {uri(1)},
                         {{file.offsets[1], "Content-Length does not end the record"}}});
    }
    // Without member boundaries, the reader must search forward for records 2 and 3 once the
    // record has no valid end. The damage offset is the uncompressed one in both forms.
    for (const int by : {+10, +2500}) {
        // The records that a Content-Length too long ran over are found
        // again (within 64 KiB), in both forms that are one stream.
        const std::vector<std::string> parts = {records[0], wrongLength(by), records[2],
                                                records[3]};
        const File file = plain(parts);
        cases.push_back({by < 100 ? "uncompressed: Content-Length too long"
                                  : "uncompressed: Content-Length too long by two records",
                         file.bytes,
                         {uri(0), uri(2), uri(3)},
                         {uri(1)},
                         {{file.offsets[1], "Content-Length does not end the record"}}});
        cases.push_back({by < 100 ? "one gzip stream: Content-Length too long"
                                  : "one gzip stream: Content-Length too long by two records",
                         gzipMember(file.bytes),
                         {uri(0), uri(2), uri(3)},
                         {uri(1)},
                         {{file.offsets[1], "Content-Length does not end the record"}}});
    }
    {
        // 100 bytes more than the rest of the file, so the claimed block ends past end of input.
        // Records 2 and 3 are still expected to be found.
        const int past = static_cast<int>(records[2].size() + records[3].size()) + 100;
        const File file = plain({records[0], wrongLength(past), records[2], records[3]});
        cases.push_back({"uncompressed: Content-Length past the end of the file",
                         file.bytes,
                         {uri(0), uri(2), uri(3)},
                         {uri(1)},
                         {{file.offsets[1], "record cut short"}}});
    }
    {
        // A record line and a blank line with no headers. No document is begun, so it appears in
        // neither list.
        const std::string headless = "WARC/1.0\r\n\r\n" + page("headless") + "\r\n\r\n";
        const File file = plain({records[0], headless, records[2]});
        cases.push_back({"uncompressed: a record without headers",
                         file.bytes,
                         {uri(0), uri(2)},
                         {},
                         {{file.offsets[1], "record without Content-Length"}}});
        const File gzip = members({records[0], headless, records[2]});
        cases.push_back({"gzip: a record without headers",
                         gzip.bytes,
                         {uri(0), uri(2)},
                         {},
                         {{gzip.offsets[1], "record without Content-Length"}}});
        // A member that holds a bare HTTP message rather than a WARC record.
        const File bare =
            members({records[0], http("HTTP/1.1 200 OK", "Content-Type: text/html\r\n", page("x")),
                     records[2]});
        cases.push_back({"gzip: a member holding no record",
                         bare.bytes,
                         {uri(0), uri(2)},
                         {},
                         {{bare.offsets[1], "no WARC record here"}}});
    }
    {
        const File file = plain({records[0], "garbage\r\n", records[1], records[2]});
        cases.push_back({"uncompressed: bytes between records",
                         file.bytes,
                         {uri(0), uri(1), uri(2)},
                         {},
                         {{file.offsets[1], "no WARC record here"}}});
        const File cut = plain(records);
        // Record 2 is cut 300 bytes in, so it is begun and then voided. Record 3 is entirely gone
        // and produces no damage of its own.
        cases.push_back({"uncompressed: the file cut short",
                         cut.bytes.substr(0, cut.offsets[2] + 300),
                         {uri(0), uri(1)},
                         {uri(2)},
                         {{cut.offsets[2], "record cut short"}}});
    }
    {
        const File whole = make(records, Form::OneStream);
        const File offsets = make(records, Form::Plain);
        // Cutting 20 bytes removes at least the gzip trailer. The damage is reported at record 3's
        // uncompressed offset, taken from the Plain layout.
        cases.push_back({"one gzip stream cut short",
                         whole.bytes.substr(0, whole.bytes.size() - 20),
                         {uri(0), uri(1), uri(2)},
                         {uri(3)},
                         {{offsets.offsets[3], "gzip member cut short"}}});
    }

    for (const Case& test : cases) {
        // Every case is read one byte at a time and in 4 KiB blocks.
        for (const std::size_t block : {std::size_t{1}, std::size_t{4096}}) {
            SCOPED_TRACE(std::string(test.name) + ", blocks of " + std::to_string(block));
            const Read read = readWarc(test.bytes, block);
            EXPECT_EQ(read.uris(), test.documents);
            EXPECT_EQ(read.uris("discard"), test.voided);
            std::vector<std::pair<std::uint64_t, std::string>> damages;
            for (const Damage& damage : read.damages)
                damages.emplace_back(damage.offset, damage.reason);
            EXPECT_EQ(damages, test.damages);
            for (const ReadDocument& document : read.documents) {
                // Only whole documents are compared; voided ones may hold a partial body.
                if (document.state != "end") continue;
                const std::string name = document.document.targetUri.substr(17);
                EXPECT_EQ(document.body, page(name)) << name;
            }
        }
    }
}

}  // namespace
}  // namespace vlmk::warc::test
