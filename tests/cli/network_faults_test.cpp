// Whatever a server does, a run over its address ends that entry with one
// "URL not found" naming why, and goes on: each fault below stands before a good page in
// the list (first, and after another page), through the real run, download
// and terminal output, and the other pages' rows arrive as if the bad entry
// were not there. The temporary folder
// is a folder of the test's own, empty before and after.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <ostream>

#include "cli/arguments.h"
#include "cli/cli.h"
#include "cli/terminal_host.h"
#include "cli_run.h"
#include "engine/detail/list_entries.h"
#include "engine/extraction.h"
#include "support/test_support.h"

namespace vlmk {
namespace {

using test::listFolder;
using test::LoopbackServer;
using test::readFile;
using test::TempDir;
using test::writeFile;

// A body may grow to this many bytes (decoded) in these tests.
constexpr std::int64_t kCap = 1 << 20;

// A port on 127.0.0.1 with nothing listening: bound, then closed.
int refusedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

void replaceAll(std::string& text, std::string_view from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

struct Fault {
    const char* name;
    // A path on the loopback server, or a whole address. @PORT@ stands for
    // the server's port, @REFUSED@ for a port nothing listens on, @DIR@ for
    // a scratch folder holding secret.htm. Each ends in "htm", so the
    // address is fetched as written.
    const char* target;
    // Why, as the message says it and as JSON's "reason" codes it.
    const char* why;
    const char* reason;
};

void PrintTo(const Fault& f, std::ostream* out) { *out << f.name; }

const Fault kFaults[] = {
    {"Refused", "http://127.0.0.1:@REFUSED@/refused.htm", "connection refused", "refused"},
    {"NeverAnswered", "/silent?.htm", "timed out after 1 s", "timeout"},
    {"StallMidBody", "/stall?.htm", "timed out after 1 s", "timeout"},
    // One byte a second is below the low-speed rule.
    {"Trickle", "/trickle?.htm", "timed out after 1 s", "timeout"},
    {"ResetBeforeResponse", "/reset?.htm", "connection reset", "protocol"},
    {"ResetMidBody", "/reset?mid=1&.htm", "connection reset", "protocol"},
    {"ClosedMidBody", "/truncated?.htm", "the transfer ended early", "protocol"},
    {"ChunkedBodyWithoutItsEnd", "/truncated?chunked=1&.htm", "the transfer ended early",
     "protocol"},
    {"MalformedStatusLine", "/bad-status?.htm", "malformed reply", "protocol"},
    {"Http09Garbage", "/http09?.htm", "malformed reply", "protocol"},
    {"HugeResponseHeader", "/big-header?bytes=1048576&.htm", "a reply header too long", "protocol"},
    {"EndlessHeaders", "/endless-headers?.htm", "receiving the reply failed", "protocol"},
    {"EndlessInterimResponses", "/endless-interim?.htm", "receiving the reply failed", "protocol"},
    // Each encoding would get its own decoder.
    {"StackedEncodings", "/stacked-encodings?n=1000&.htm", "bad content encoding", "protocol"},
    {"RedirectLoop", "/redirect-loop?.htm", "too many redirects", "redirects"},
    {"ElevenRedirects", "/redirect-loop?left=11&.htm", "too many redirects", "redirects"},
    {"RedirectToFile", "/redirect?to=file://@DIR@/secret.htm&.htm",
     "redirected to an address not http or https", "protocol"},
    {"RedirectToFtp", "/redirect?to=ftp://127.0.0.1:@PORT@/&.htm",
     "redirected to an address not http or https", "protocol"},
    {"ServerError", "/status/500?.htm", "HTTP 500", "http-status"},
    {"CorruptGzip", "/bad-gzip?.htm", "bad content encoding", "protocol"},
    // A gigabyte of zeros in about a megabyte on the wire: the decoded bytes
    // count against the cap.
    {"GzipBomb", "/gzip-bomb?bytes=1073741824&.htm", "larger than the size limit", "too-large"},
    {"EndlessChunked", "/endless-chunked?.htm", "larger than the size limit", "too-large"},
    {"LengthOverCap", "/big?bytes=1048577&.htm", "larger than the size limit", "too-large"},
};

struct Outcome {
    std::string out;
    std::string err;
    bool failed = false;
    std::vector<std::string> tempLeft;
};

class NetworkFaults : public ::testing::TestWithParam<Fault> {
protected:
    void SetUp() override {
        // Loopback traffic must never be sent to a proxy configured for the machine.
        setenv("no_proxy", "127.0.0.1", 1);
        setenv("NO_PROXY", "127.0.0.1", 1);
        // Followed, this file would give rows of its own.
        writeFile(dir_.file("secret.htm"), "<a href='secret-link.htm'>secret</a>\n");
    }
    std::string address(const Fault& fault) const {
        std::string text = fault.target;
        replaceAll(text, "@PORT@", std::to_string(server_.port()));
        replaceAll(text, "@REFUSED@", std::to_string(refusedPort()));
        replaceAll(text, "@DIR@", dir_.path());
        if (text.starts_with("/")) text = server_.url(text);
        return text;
    }

    // A whole run over `entries`, as the tool runs it, but with short
    // time-outs and a small cap.
    Outcome run(const std::vector<std::string>& entries, bool json) {
        Options options;
        options.json = json;
        options.rules = LinkRules::Window;
        test::VectorList list;
        list.texts = entries;
        ListEntries listed(list);
        const std::string outPath = io_.file("out");
        const std::string errPath = io_.file("err");
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        Outcome outcome;
        {
            CliStreams streams{0, out, err};
            TerminalHost host(options, streams);
            ExtractionSettings settings;
            settings.download.connectSeconds = 1;
            settings.download.stallSeconds = 1;
            settings.download.maxBytes = kCap;
            Extraction extraction(host.host(listed), settings);
            extraction.run();
            host.finish();
            outcome.failed = host.failed();
        }
        close(out);
        close(err);
        outcome.out = readFile(outPath);
        outcome.err = readFile(errPath);
        outcome.tempLeft = listFolder(temp_.path());
        return outcome;
    }

    LoopbackServer server_;
    TempDir temp_;
    TempDir dir_;
    TempDir io_;
    // Last: the folders above are made in the system's temporary folder.
    test::ScopedVariable tempFolder_{"TEMP", temp_.path()};
};

TEST_P(NetworkFaults, OneReportAndTheRunGoesOn) {
    const std::string before = server_.url("/page/before.htm");
    const std::string good = server_.url("/page/after.htm");
    const std::string bad = address(GetParam());
    const Fault& fault = GetParam();
    // First in the list the bad address is downloaded at its turn; after
    // another page, ahead of its turn (and with JSON Lines).
    for (bool first : {true, false}) {
        SCOPED_TRACE(first ? "first" : "after another page");
        const bool json = !first;
        std::vector<std::string> goodOnly{good};
        if (!first) goodOnly.insert(goodOnly.begin(), before);
        const Outcome alone = run(goodOnly, json);
        ASSERT_EQ(alone.err, "");
        ASSERT_NE(alone.out.find("/page/after.htm-1.htm"), std::string::npos) << alone.out;

        std::vector<std::string> entries = goodOnly;
        entries.insert(entries.end() - 1, bad);
        const Outcome outcome = run(entries, json);
        const std::string error = std::string("URL not found (") + fault.why + ")";
        EXPECT_EQ(outcome.err, "vellumark-cli: " + bad + ": " + error + "\n");
        std::string out = outcome.out;
        if (json) {
            // The bad entry's object, where the entry stood.
            std::string object =
                std::string("\"status\":\"not-found\",\"reason\":\"") + fault.reason + "\"";
            if (std::string_view(fault.reason) == "http-status") object += ",\"http_status\":500";
            object += ",\"error\":\"" + error + "\"}\n";
            const std::size_t at = out.find(object);
            ASSERT_NE(at, std::string::npos) << out;
            const std::size_t begin = out.rfind('\n', at) + 1;
            out.erase(begin, at + object.size() - begin);
        }
        // No row of the bad entry, not even its address; every row of the others.
        EXPECT_EQ(out, alone.out);
        EXPECT_TRUE(outcome.failed);
        EXPECT_EQ(outcome.tempLeft, std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, NetworkFaults, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<Fault>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vlmk
