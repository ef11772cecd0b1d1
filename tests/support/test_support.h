// Helpers shared by the test suites: scratch folders, files, the process's
// environment and current folder, and a loopback HTTP server.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlmk::test {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(std::string_view name) const;

private:
    std::string path_;
};

void writeFile(const std::string& path, std::string_view bytes);
// Writes a file, creating the folders on its path first.
void writeFileAt(const std::string& path, std::string_view bytes);
std::string readFile(const std::string& path);
// Names of the entries of a folder ("." and ".." left out), sorted.
std::vector<std::string> listFolder(const std::string& path);

// Every byte but NUL, 1 to 255, in order.
std::string allBytes();

// Sets an environment variable (TEMP, say) for its lifetime, then gives it
// back its earlier value, or unsets it when it had none. A TempDir made while
// TEMP is set goes into that folder (unless TMPDIR or TMP is set).
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// Makes `folder` the current folder for its lifetime, then goes back to the
// one before (through a descriptor, so it is found even when renamed, or
// when its path is too long to name). Throws std::runtime_error when
// `folder` cannot be entered.
class ScopedCurrentFolder {
public:
    explicit ScopedCurrentFolder(const std::string& folder);
    ~ScopedCurrentFolder();
    ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
    ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

private:
    int saved_ = -1;
};

// A graph of links below the existing folder `top`: `levels` times
// "mkdir a; ln -s a b; cd a" (2^levels paths lead to the deepest folder),
// with a file "N.htm" in the folder of each level N, the top's (0)
// included. Returns those files' paths through the real folders, top down.
std::vector<std::string> makeLinkLadder(const std::string& top, int levels);

// `text` with every byte but ASCII letters and digits percent-encoded: a
// body given to the loopback server in its query.
std::string percentEncoded(std::string_view text);

// Runs a program found on PATH (a writer of test files, say), its standard
// streams on /dev/null; returns its exit status, or -1 when it could not
// run or did not exit.
int runQuietly(const std::vector<std::string>& arguments);

// wget's crawl of `start` (a loopback page) and the pages it links to, one
// level down: the pages saved under `folder`, the WARC file written to
// `warcFile` (wget adds ".warc.gz", or ".warc" when not `compressed`).
// Returns wget's exit status: 8 when a page was answered with an error.
int crawlWithWget(const std::string& start, const std::string& folder, const std::string& warcFile,
                  bool compressed);

// tests/support/http_server.py, started on 127.0.0.1 on a free port and
// stopped when the object goes. Routes are listed in the script.
class LoopbackServer {
public:
    explicit LoopbackServer(std::string_view extraArguments = "");
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT" + path
    std::string url(std::string_view path) const;

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace vlmk::test
