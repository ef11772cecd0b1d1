#include "platform/download.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

#include "platform/command_output.h"
#include "support/test_support.h"

namespace vlmk {
namespace {

using test::LoopbackServer;
using test::readFile;
using test::TempDir;
using test::writeFile;
using Clock = std::chrono::steady_clock;

// Left in the file before each download, longer than any expected body, so a
// file that is not truncated first shows.
constexpr const char* kStaleContents = "stale contents from an earlier download, never wanted";

// The bytes /big, /big-chunked and /gzip?bytes= send: "0123456789" repeated.
std::string digits(size_t count) {
    std::string text(count, '0');
    for (size_t i = 0; i < count; ++i) text[i] = static_cast<char>('0' + i % 10);
    return text;
}

void replaceAll(std::string& text, std::string_view from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

class DownloadTest : public ::testing::Test {
protected:
    DownloadTest() {
        // Loopback traffic must never be sent to a proxy configured for the machine.
        setenv("no_proxy", "127.0.0.1", 1);
        setenv("NO_PROXY", "127.0.0.1", 1);
    }

    // The file a caller hands over: it exists and holds an earlier body.
    std::string existingFile(std::string_view name) {
        std::string path = dir_.file(name);
        writeFile(path, kStaleContents);
        return path;
    }

    TempDir dir_;
    LoopbackServer server_;
};

struct Case {
    const char* name;
    // A path on the loopback server, or a whole address. @DIR@ stands for the
    // scratch folder, @BASE@ for "http://127.0.0.1:PORT".
    std::string target;
    bool succeeds;
    // The file's exact contents afterwards, where they matter.
    std::optional<std::string> file = std::nullopt;
    long stallSeconds = 60;
    std::int64_t maxBytes = DownloadOptions{}.maxBytes;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class DownloadRouteTest : public DownloadTest, public ::testing::WithParamInterface<Case> {};

TEST_P(DownloadRouteTest, ReportsOutcomeAndWritesBody) {
    const Case& c = GetParam();
    writeFile(dir_.file("secret"), "secret contents");
    std::string address = c.target;
    replaceAll(address, "@DIR@", dir_.path());
    replaceAll(address, "@BASE@", server_.url(""));
    if (address.starts_with("/")) address = server_.url(address);
    const std::string path = existingFile("HTML1.tmp");

    DownloadOptions options;
    options.stallSeconds = c.stallSeconds;
    options.maxBytes = c.maxBytes;
    const auto start = Clock::now();
    EXPECT_EQ(DownloadToFile(address, path, options), c.succeeds) << address;
    // The slow routes hold a transfer for ten minutes or more; only the stall
    // time-out ends them sooner.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(60));
    if (c.file) {
        EXPECT_EQ(readFile(path), *c.file);
    }
}

const std::int64_t kCap = 300000;

const Case kCases[] = {
    Case{"ExactBytes", "/echo?body=a%00b%FF%0D%0Ac", true, std::string("a\0b\xff\r\nc", 7)},
    Case{"EmptyBody", "/echo?body=", true, ""},
    Case{"NotFound", "/status/404", false},
    Case{"ServerError", "/status/500", false},
    Case{"RelativeRedirect", "/redirect?to=%2Fecho%3Fbody%3Dtarget", true, "target"},
    Case{"AbsoluteRedirect", "/redirect?to=@BASE@%2Fecho%3Fbody%3Dabsolute", true, "absolute"},
    Case{"TenRedirects", "/redirect-loop?left=10", true, "landed"},
    Case{"ElevenRedirects", "/redirect-loop?left=11", false},
    Case{"RedirectLoop", "/redirect-loop", false},
    Case{"Stall", "/stall", false, std::nullopt, 2},
    Case{"Trickle", "/trickle", false, std::nullopt, 2},
    Case{"ResetBeforeResponse", "/reset", false},
    Case{"ResetMidBody", "/reset?mid=1", false},
    Case{"LengthAtCap", "/big?bytes=300000", true, digits(kCap), 60, kCap},
    Case{"ChunkedAtCap", "/big-chunked?bytes=300000", true, digits(kCap), 60, kCap},
    Case{"LengthOverCap", "/big?bytes=300001", false, std::nullopt, 60, kCap},
    Case{"ChunkedOverCap", "/big-chunked?bytes=300001", false, std::nullopt, 60, kCap},
    Case{"GzipDecoded", "/gzip?body=compressed+body", true, "compressed body"},
    // Compressed, these bodies are far below the cap: only the decoded size counts.
    Case{"GzipAtCap", "/gzip?bytes=300000", true, digits(kCap), 60, kCap},
    Case{"GzipOverCap", "/gzip?bytes=300001", false, std::nullopt, 60, kCap},
    // Other schemes never reach anything: nothing is read and nothing written.
    Case{"FtpScheme", "ftp://127.0.0.1:1/x", false, ""},
    Case{"FileScheme", "file://@DIR@/secret", false, ""},
    Case{"RedirectToFile", "/redirect?to=file://@DIR@/secret", false, ""},
};

INSTANTIATE_TEST_SUITE_P(Routes, DownloadRouteTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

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

// A failed download says why, for a message and a stable code.
TEST_F(DownloadTest, AFailureSaysWhy) {
    struct Why {
        const char* target;  // a path on the loopback server, or a whole address
        DownloadReason reason;
        const char* text;
        long httpStatus = 0;
        std::int64_t maxBytes = DownloadOptions{}.maxBytes;
    };
    const std::string refused = "http://127.0.0.1:" + std::to_string(refusedPort()) + "/";
    const Why cases[] = {
        {"/status/404", DownloadReason::HttpStatus, "HTTP 404", 404},
        {"/status/503", DownloadReason::HttpStatus, "HTTP 503", 503},
        {refused.c_str(), DownloadReason::Refused, "connection refused"},
        {"/stall", DownloadReason::Timeout, "timed out after 1 s"},
        {"/redirect-loop", DownloadReason::Redirects, "too many redirects"},
        {"/big?bytes=1001", DownloadReason::TooLarge, "larger than the size limit", 0, 1000},
        {"/big-chunked?bytes=1001", DownloadReason::TooLarge, "larger than the size limit", 0,
         1000},
        {"/reset", DownloadReason::Protocol, "connection reset"},
        {"/http09", DownloadReason::Protocol, "malformed reply"},
        {"/bad-gzip", DownloadReason::Protocol, "bad content encoding"},
        {"/redirect?to=file:///etc/hostname", DownloadReason::Protocol,
         "redirected to an address not http or https"},
        {"ftp://127.0.0.1:1/x", DownloadReason::Protocol, "not an http or https address"},
    };
    for (const Why& c : cases) {
        SCOPED_TRACE(c.target);
        std::string address = c.target;
        if (address.starts_with("/")) address = server_.url(address);
        DownloadOptions options;
        options.stallSeconds = 1;
        options.maxBytes = c.maxBytes;
        DownloadFailure why;
        options.failure = &why;
        EXPECT_EQ(DownloadDocument(address, existingFile("HTML1.tmp"), options),
                  DownloadResult::Failed);
        EXPECT_EQ(why.reason, c.reason);
        EXPECT_EQ(why.text, c.text);
        EXPECT_EQ(why.httpStatus, c.httpStatus);
    }
}

// What libcurl's codes mean, those no test here can bring about without
// the network among them: a name is never looked up.
TEST(DescribeCurlFailure, EveryCodeHasAReason) {
    struct Code {
        int code;
        DownloadReason reason;
        const char* text;
    };
    const Code codes[] = {
        {CURLE_COULDNT_RESOLVE_HOST, DownloadReason::Dns, "name not resolved"},
        {CURLE_COULDNT_RESOLVE_PROXY, DownloadReason::Dns, "name not resolved"},
        {CURLE_PEER_FAILED_VERIFICATION, DownloadReason::Tls, "certificate not trusted"},
        {CURLE_SSL_CONNECT_ERROR, DownloadReason::Tls, "TLS handshake failed"},
        {CURLE_FILESIZE_EXCEEDED, DownloadReason::TooLarge, "larger than the size limit"},
        {CURLE_OPERATION_TIMEDOUT, DownloadReason::Timeout, "timed out after 7 s"},
        {CURLE_TOO_MANY_REDIRECTS, DownloadReason::Redirects, "too many redirects"},
        {CURLE_GOT_NOTHING, DownloadReason::Protocol, "empty reply from the server"},
    };
    for (const Code& c : codes) {
        const DownloadFailure why = DescribeCurlFailure(c.code, 0, 0, 7);
        EXPECT_EQ(why.reason, c.reason) << c.code;
        EXPECT_EQ(why.text, c.text) << c.code;
    }
    const DownloadFailure unreachable =
        DescribeCurlFailure(CURLE_COULDNT_CONNECT, 0, EHOSTUNREACH, 7);
    EXPECT_EQ(unreachable.reason, DownloadReason::Refused);
    EXPECT_EQ(unreachable.text, "cannot connect: no route to host");
    // Any other code is the server's or the address's, in libcurl's words.
    const DownloadFailure other = DescribeCurlFailure(CURLE_RANGE_ERROR, 0, 0, 7);
    EXPECT_EQ(other.reason, DownloadReason::Protocol);
    EXPECT_FALSE(other.text.empty());
}

TEST_F(DownloadTest, RefusesAnythingButARegularFileAtThePath) {
    const std::string outside = dir_.file("outside");
    writeFile(outside, "keep me");
    struct Destination {
        const char* name;
        std::function<void(const std::string&)> plant;
    };
    const Destination destinations[] = {
        {"link-to-file", [&](const std::string& p) { symlink(outside.c_str(), p.c_str()); }},
        {"dangling-link",
         [&](const std::string& p) { symlink(dir_.file("absent").c_str(), p.c_str()); }},
        {"missing", [](const std::string&) {}},
        // A FIFO with no reader would block a plain open for writing forever.
        {"fifo", [](const std::string& p) { mkfifo(p.c_str(), 0600); }},
        {"folder", [](const std::string& p) { mkdir(p.c_str(), 0700); }},
    };
    for (const Destination& d : destinations) {
        SCOPED_TRACE(d.name);
        const std::string path = dir_.file(d.name);
        d.plant(path);
        EXPECT_FALSE(DownloadToFile(server_.url("/echo?body=new"), path));
    }
    EXPECT_EQ(readFile(outside), "keep me");
    // Nothing was created: neither the missing file nor the dangling link's target.
    EXPECT_EQ(
        test::listFolder(dir_.path()),
        (std::vector<std::string>{"dangling-link", "fifo", "folder", "link-to-file", "outside"}));
}

TEST_F(DownloadTest, CancelStopsATransfer) {
    const std::string path = existingFile("HTML1.tmp");
    std::atomic<bool> cancel{false};
    DownloadOptions options;
    options.cancel = &cancel;

    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel = true;
    });
    const auto start = Clock::now();
    const bool succeeded = DownloadToFile(server_.url("/stall"), path, options);
    const auto elapsed = Clock::now() - start;
    canceller.join();
    EXPECT_FALSE(succeeded);
    // Left alone, only the 60 s stall time-out would end this transfer.
    EXPECT_LT(elapsed, std::chrono::seconds(20));

    // Already set: a download that would succeed fails.
    EXPECT_FALSE(DownloadToFile(server_.url("/echo?body=x"), path, options));
}

// A program started while a download runs (the browser, ping) must not
// inherit its connection: connections are opened close-on-exec.
TEST_F(DownloadTest, ConnectionsAreClosedOnExec) {
    const std::string path = existingFile("HTML1.tmp");
    std::atomic<bool> cancel{false};
    DownloadOptions options;
    options.cancel = &cancel;
    int sockets = 0;
    int inherited = 0;
    std::thread watcher([&] {
        for (int turn = 0; turn < 500 && sockets == 0; ++turn) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            for (const std::string& name : test::listFolder("/proc/self/fd")) {
                char target[64] = {};
                const std::string link = "/proc/self/fd/" + name;
                if (readlink(link.c_str(), target, sizeof target - 1) <= 0) continue;
                if (std::string_view(target).substr(0, 7) != "socket:") continue;
                const int fd = std::atoi(name.c_str());
                int domain = 0;
                socklen_t size = sizeof domain;
                // The connections; libcurl's own socket pairs are its business.
                if (getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &size) != 0 ||
                    domain != AF_INET) {
                    continue;
                }
                const int flags = fcntl(fd, F_GETFD);
                if (flags < 0) continue;  // closed meanwhile
                ++sockets;
                if ((flags & FD_CLOEXEC) == 0) ++inherited;
            }
        }
        cancel = true;
    });
    EXPECT_FALSE(DownloadToFile(server_.url("/stall"), path, options));
    watcher.join();
    EXPECT_GT(sockets, 0) << "no connection was seen";
    EXPECT_EQ(inherited, 0);
}

// A server whose certificate no trusted authority signed is not talked to,
// though the same server answers a client that trusts its certificate.
TEST_F(DownloadTest, AnUntrustedCertificateIsRefused) {
    const std::string cert = dir_.file("cert.pem");
    const std::string key = dir_.file("key.pem");
    GetCommandOutput("openssl",
                     {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                      "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                      "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert},
                     false, true);
    ASSERT_EQ(access(cert.c_str(), R_OK), 0) << "openssl made no certificate";
    LoopbackServer tls("--tls " + cert + " " + key);
    const std::string address = "https://127.0.0.1:" + std::to_string(tls.port()) + "/echo?body=x";

    const std::string trusting =
        "import ssl, sys, urllib.request\n"
        "context = ssl.create_default_context(cafile=sys.argv[2])\n"
        "print(urllib.request.urlopen(sys.argv[1], context=context).read().decode(), end='')\n";
    ASSERT_EQ(GetCommandOutput(VLMK_PYTHON, {"-c", trusting, address, cert}, true, false), "x");

    const std::string path = existingFile("HTML1.tmp");
    DownloadFailure why;
    DownloadOptions options;
    options.failure = &why;
    EXPECT_EQ(DownloadDocument(address, path, options), DownloadResult::Failed);
    EXPECT_EQ(readFile(path), "");
    EXPECT_EQ(why.reason, DownloadReason::Tls);
    EXPECT_EQ(why.text, "certificate not trusted");
}

// A listener on 127.0.0.1 that never accepts. With `filled`, its queue of
// connections waiting to be accepted is full, so a new connection is never
// set up; otherwise connections are set up and then hear nothing.
class SilentListener {
public:
    explicit SilentListener(bool filled) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(fd_, reinterpret_cast<sockaddr*>(&address), length);
        listen(fd_, filled ? 0 : 16);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        for (int i = 0; filled && i < 4; ++i) {
            int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            connect(client, reinterpret_cast<sockaddr*>(&address), length);
            clients_.push_back(client);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ~SilentListener() {
        for (int client : clients_) close(client);
        close(fd_);
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::vector<int> clients_;
};

TEST_F(DownloadTest, ConnectingAndTheHandshakeAreBoundedByTheStallTimeOut) {
    struct Silent {
        const char* name;
        const char* scheme;
        bool filled;
    };
    for (Silent c : {Silent{"TLS handshake never answered", "https", false},
                     Silent{"connection never set up", "http", true}}) {
        SCOPED_TRACE(c.name);
        SilentListener listener(c.filled);
        DownloadOptions options;
        options.stallSeconds = 1;
        DownloadFailure why;
        options.failure = &why;
        const auto start = Clock::now();
        const bool succeeded = DownloadToFile(
            std::string(c.scheme) + "://127.0.0.1:" + std::to_string(listener.port()) + "/",
            existingFile("HTML1.tmp"), options);
        EXPECT_FALSE(succeeded);
        // The fixed connect time-out alone would take 30 s.
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(why.reason, DownloadReason::Timeout);
        EXPECT_EQ(why.text, "timed out after 1 s");
    }
}

TEST_F(DownloadTest, APausedTransferWritesNothingAndGoesOnWhenGivenRoom) {
    const std::string path = existingFile("HTML1.tmp");
    DownloadOptions options;
    options.stallSeconds = 1;  // a pause longer than this is not a stall
    const auto until = Clock::now() + std::chrono::milliseconds(2500);
    std::int64_t granted = 0;
    bool wroteWhilePaused = false;
    options.reserve = [&](std::int64_t bytes) {
        if (Clock::now() < until) {
            struct stat info;
            if (stat(path.c_str(), &info) == 0 && info.st_size != 0) wroteWhilePaused = true;
            return false;
        }
        granted += bytes;
        return true;
    };
    EXPECT_TRUE(DownloadToFile(server_.url("/big?bytes=300000"), path, options));
    EXPECT_FALSE(wroteWhilePaused);
    EXPECT_EQ(readFile(path), digits(300000));
    EXPECT_EQ(granted, 300000);
}

TEST_F(DownloadTest, AFailureForALocalReasonIsToldApart) {
    const std::string path = existingFile("HTML1.tmp");
    EXPECT_EQ(DownloadDocument(server_.url("/echo?body=x"), path), DownloadResult::Done);
    EXPECT_EQ(DownloadDocument(server_.url("/status/404"), path), DownloadResult::Failed);
    // The library names a header line too long for it as it names a failed
    // allocation; the server did it, and asking again gets the same.
    EXPECT_EQ(DownloadDocument(server_.url("/big-header?bytes=1048576"), path),
              DownloadResult::Failed);
    // No descriptor left for the file: the soft limit is the lowest free number.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowest = fcntl(0, F_DUPFD_CLOEXEC, 0);
    ASSERT_GE(lowest, 0);
    close(lowest);
    rlimit none = saved;
    none.rlim_cur = static_cast<rlim_t>(lowest);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    int shortage = 0;
    DownloadOptions options;
    options.shortage = &shortage;
    const DownloadResult result = DownloadDocument(server_.url("/echo?body=x"), path, options);
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(result, DownloadResult::LocalFailure);
    EXPECT_EQ(shortage, EMFILE);
    // A few descriptors more: the file opens, and the connection or the
    // library's own descriptors may find none left. That may end in a
    // download or a local failure, never in the server's failure.
    for (int extra = 1; extra <= 4; ++extra) {
        none.rlim_cur = static_cast<rlim_t>(lowest + extra);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
        shortage = 0;
        const DownloadResult r = DownloadDocument(server_.url("/echo?body=x"), path, options);
        setrlimit(RLIMIT_NOFILE, &saved);
        EXPECT_NE(r, DownloadResult::Failed) << "extra " << extra;
        if (r == DownloadResult::LocalFailure) {
            EXPECT_EQ(shortage, EMFILE) << "extra " << extra;
        }
    }
}

TEST_F(DownloadTest, ParallelDownloadsKeepTheirOwnBodies) {
    // Every response held back, so the transfers overlap.
    LoopbackServer slow("--delay-ms 200");
    constexpr int kThreads = 8;
    std::vector<std::string> paths;
    for (int i = 0; i < kThreads; ++i) paths.push_back(existingFile("body" + std::to_string(i)));
    std::vector<char> succeeded(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            succeeded[i] =
                DownloadToFile(slow.url("/echo?body=body-" + std::to_string(i)), paths[i]);
        });
    }
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_TRUE(succeeded[i]) << i;
        EXPECT_EQ(readFile(paths[i]), "body-" + std::to_string(i));
    }
}

}  // namespace
}  // namespace vlmk
