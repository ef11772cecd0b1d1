// The outputs for scripts: --with-source, --json and --unique under both
// rule sets, alone and with -0 and -j, and their usage errors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "cli/cli.h"
#include "cli_run.h"
#include "support/test_support.h"

namespace vlmk {
namespace {

using test::LoopbackServer;
using test::readFile;
using test::TempDir;
using test::writeFile;

using test::Outcome;

// dir holds the pages given as entries; io holds the tool's own files and the Python check. run
// passes io to test::runTool.
class ScriptingOutput : public ::testing::Test {
protected:
    Outcome run(const std::vector<std::string>& arguments) { return test::runTool(arguments, io); }
    // Writes body as a page in dir and returns its path, ready to use as an entry.
    std::string page(const std::string& name, const std::string& body) {
        writeFile(dir.file(name), body);
        return dir.file(name);
    }
    // The objects of JSON Lines output read back by Python's json module:
    // one line per object, "key=value" fields in order, joined by "|".
    // Any line that is no JSON object fails the script.
    std::string parsedByPython(const std::string& output, char end) {
        // The script requires the data to end with the terminator, drops that last byte and splits
        // on it. Each line must decode as strict UTF-8 into a JSON object, so an unescaped control
        // character fails it. A JSON null prints as "None", which the expected strings rely on.
        writeFile(io.file("json"), output);
        writeFile(io.file("check.py"),
                  "import json, sys\n"
                  "data = open(sys.argv[1], 'rb').read()\n"
                  "end = b'\\0' if sys.argv[2] == 'nul' else b'\\n'\n"
                  "assert data.endswith(end), 'last object not ended'\n"
                  "out = []\n"
                  "for line in data[:-1].split(end):\n"
                  "    obj = json.loads(line.decode('utf-8', 'strict'))\n"
                  "    assert isinstance(obj, dict), line\n"
                  "    out.append('|'.join(k + '=' + str(v) for k, v in obj.items()))\n"
                  "sys.stdout.buffer.write('\\n'.join(out).encode('utf-8'))\n");
        // Python's output goes to the file "parsed", which is read back once the command has run.
        const std::string command = std::string(VLMK_PYTHON) + " " + io.file("check.py") + " " +
                                    io.file("json") + (end == '\0' ? " nul" : " lf") + " > " +
                                    io.file("parsed");
        // A failed assertion or a parse error exits nonzero, so this fails with the raw output
        // shown.
        EXPECT_EQ(std::system(command.c_str()), 0) << output;
        return readFile(io.file("parsed"));
    }

    TempDir dir;
    TempDir io;
};

// Turns a line-ended reference into its -0 form by making every line feed a NUL.
std::string nulEnded(std::string text) {
    std::replace(text.begin(), text.end(), '\n', '\0');
    return text;
}

TEST_F(ScriptingOutput, WithSourceNamesTheLocalPathOrTheNormalisedAddress) {
    LoopbackServer server;
    const std::string local = page("my docs #1.html", "<a href='x.htm'>");
    const std::string web = server.url("/page/w.htm");
    const std::string folder = server.url("/page");
    Outcome outcome = run({"--rules", "window", "--with-source", local, web});
    // Under the window rules a local entry's link is "/x.htm"; a web entry's own address comes
    // first as a row, then its links.
    EXPECT_EQ(outcome.out, local + "\t/x.htm\n" + web + "\t" + web + "\n" + web + "\t" + folder +
                               "/w.htm-1.htm\n" + web + "\t" + folder + "/w.htmtwo.htm\n");
    EXPECT_EQ(outcome.status, 0);
    // A web entry is named as it was downloaded: normalised.
    const std::string bare = server.url("/page/dir");
    // Without a trailing slash, the window rules fetch and name the address with "/" added.
    EXPECT_EQ(run({"--rules", "window", "--with-source", "--no-href", bare}).out,
              bare + "/\t" + bare + "/\n");
    // The browser rules fetch the address as given.
    EXPECT_EQ(run({"--with-source", "--no-href", bare}).out, bare + "\t" + bare + "\n");
    // Under the browser rules, the path as given and the link as a browser
    // follows it.
    EXPECT_EQ(run({"--with-source", local}).out, local + "\tfile://" + dir.path() + "/x.htm\n");
}

TEST_F(ScriptingOutput, UniqueKeepsTheFirstOfEachRowAcrossDocuments) {
    // With --src, a gives x, y, x and b gives y, z, x, so --unique leaves x, y, z and drops the
    // repeats in b.
    const std::string a = page("a.html", "<a href='x'><a href='y'><a href='x'>");
    const std::string b = page("b.html", "<a href='y'><a href='z'><img src='x'>");
    EXPECT_EQ(run({"--rules", "window", "--unique", "--src", a, b}).out, "/x/\n/y/\n/z/\n");
    // By the link alone, whatever its document.
    EXPECT_EQ(run({"--rules", "window", "--unique", "--with-source", a, b}).out,
              a + "\t/x/\n" + a + "\t/y/\n" + b + "\t/z/\n");
    const std::string folder = "file://" + dir.path();
    EXPECT_EQ(run({"--unique", "--src", a, b}).out,
              folder + "/x\n" + folder + "/y\n" + folder + "/z\n");
    // A value that does not resolve is no link: each such object is kept.
    const std::string c = page("c.html", "<a href='http://[::1'><a href='http://[::1'><a href=y>");
    EXPECT_EQ(run({"--unique", "--json", a, c}).out,
              "{\"document\":\"" + a +
                  "\",\"kind\":\"href\",\"tag\":\"a\",\"value\":\"x\",\"link\":\"" + folder +
                  "/x\",\"line\":1}\n{\"document\":\"" + a +
                  "\",\"kind\":\"href\",\"tag\":\"a\",\"value\":\"y\",\"link\":\"" + folder +
                  "/y\",\"line\":1}\n{\"document\":\"" + c +
                  "\",\"kind\":\"href\",\"tag\":\"a\",\"value\":\"http://[::1\",\"link\":null,"
                  "\"line\":1}\n{\"document\":\"" +
                  c +
                  "\",\"kind\":\"href\",\"tag\":\"a\",\"value\":\"http://[::1\",\"link\":null,"
                  "\"line\":1}\n");
}

TEST_F(ScriptingOutput, JsonLinesReadBackByPython) {
    LoopbackServer server;
    // The window rules find raw href= and src= text, not tags. The page mixes UTF-8 é, bare
    // Latin-1 é bytes (read back as UTF-8 é), a backslash, a tab, a line feed and control bytes
    // \x01 and \x1f, which the JSON has to escape for Python to accept it.
    const std::string local =
        page("j.html",
             "href='caf\xc3\xa9' href='\xe9t\xe9' href=\"say \\ \"  href='tab\there\x01\x1f\nline' "
             "src='i.png'");
    const std::string missing = dir.file("missing.html");
    const std::string web = server.url("/page/w.htm");
    const std::string notFound = server.url("/status/404?.htm");
    // The missing file and the 404 each become a status object in entry order, and either makes
    // the exit status 1.
    Outcome outcome = run({"--rules", "window", "--json", "--src", local, missing, web, notFound});
    EXPECT_EQ(outcome.status, 1);
    const std::string folder = server.url("/page");
    const std::string expected =
        "document=" + local +
        "|kind=href|value=caf\xc3\xa9|link=/caf\xc3\xa9/\n"
        "document=" +
        local +
        "|kind=href|value=\xc3\xa9t\xc3\xa9|link=/\xc3\xa9t\xc3\xa9/\n"
        "document=" +
        local +
        "|kind=href|value=say \\ |link=/say \\ /\n"
        "document=" +
        local +
        "|kind=href|value=tab\there\x01\x1f\nline|link=/tab\there\x01\x1f\nline/\n"
        "document=" +
        local +
        "|kind=src|value=i.png|link=/i.png/\n"
        "document=" +
        missing +
        "|status=unreadable|reason=local|error=No such file or directory\n"
        "document=" +
        web + "|kind=document|value=" + web + "|link=" + web +
        "\n"
        "document=" +
        web + "|kind=href|value=w.htm-1.htm|link=" + folder +
        "/w.htm-1.htm\n"
        "document=" +
        web + "|kind=href|value=/w.htm/two.htm|link=" + folder +
        "/w.htmtwo.htm\n"
        "document=" +
        web + "|kind=src|value=w.htm.png|link=" + folder +
        "/w.htm.png/\n"
        "document=" +
        notFound +
        "|status=not-found|reason=http-status|http_status=404|error=URL not found (HTTP 404)";
    EXPECT_EQ(parsedByPython(outcome.out, '\n'), expected);
    // Still shown on standard error as well.
    EXPECT_NE(outcome.err.find(notFound + ": URL not found (HTTP 404)\n"), std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find("No such file or directory"), std::string::npos) << outcome.err;
    // "-0" placed among the entries still acts as an option, and the same objects come back,
    // NUL-ended.
    Outcome nul =
        run({"--rules", "window", "--json", "--src", "-0", local, missing, web, notFound});
    EXPECT_EQ(parsedByPython(nul.out, '\0'), expected);
}

// Under the browser rules each object names the attribute, the element, the
// decoded value, the link (null when the value does not resolve) and the
// line where the value starts; a web document's own address comes first.
TEST_F(ScriptingOutput, BrowserJsonLinesReadBackByPython) {
    LoopbackServer server;
    // &eacute; is decoded to é and percent-encoded as %C3%A9 in the link. srcset is reported only
    // because --attr asked for it, in capitals, giving one row per candidate. data-x gives no row,
    // and "line" is where the value starts: 2 for the img, after the line feed.
    const std::string local =
        page("j.html",
             "<a href='caf&eacute;'>\n<img src=i.png srcset='s1.png 1x, s2.png 2x'"
             " data-x=v><a href='http://[::1'>");
    // The echo body holds one link, "w", resolved against the server root.
    const std::string web = server.url("/echo?body=%3Ca+href%3Dw%3E");
    const std::string folder = "file://" + dir.path();
    Outcome outcome = run({"--json", "--src", "--attr", "SRCSET", local, web});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    const std::string expected =
        "document=" + local + "|kind=href|tag=a|value=caf\xc3\xa9|link=" + folder +
        "/caf%C3%A9|line=1\n"
        "document=" +
        local + "|kind=src|tag=img|value=i.png|link=" + folder +
        "/i.png|line=2\n"
        "document=" +
        local + "|kind=srcset|tag=img|value=s1.png|link=" + folder +
        "/s1.png|line=2\n"
        "document=" +
        local + "|kind=srcset|tag=img|value=s2.png|link=" + folder +
        "/s2.png|line=2\n"
        "document=" +
        local +
        "|kind=href|tag=a|value=http://[::1|link=None|line=2\n"
        "document=" +
        web + "|kind=document|tag=None|value=" + web + "|link=" + web +
        "|line=None\n"
        "document=" +
        web + "|kind=href|tag=a|value=w|link=" + server.url("/w") + "|line=1";
    EXPECT_EQ(parsedByPython(outcome.out, '\n'), expected);
}

TEST_F(ScriptingOutput, BrowserResolutionOfWebAndLocalDocuments) {
    LoopbackServer server;
    mkdir(dir.file("a b#c").c_str(), 0755);
    const std::string local =
        page("a b#c/p q.html", "<a href='../up.htm'><a href=' x y.htm#f '><a href='//h/'>");
    const std::string encodedFolder = "file://" + dir.path() + "/a%20b%23c/";
    // Redirected to "/echo?body=<a href='g?y#s'><base href='../b/'>": the
    // base href, resolved against where the page landed (folder "/"), counts
    // for the link before it as well.
    const std::string entry = server.url(
        "/redirect?to=%2Fecho%3Fbody%3D%253Ca%2Bhref%253D%2527g%253Fy%2523s%2527%253E%253Cbase"
        "%2Bhref%253D%2527..%252Fb%252F%2527%253E");
    Outcome outcome = run({local, entry});
    // The redirected entry's own row keeps the address as given; its links resolve against the
    // base, giving /b/g?y#s and /b/.
    EXPECT_EQ(outcome.out, "file://" + dir.path() + "/up.htm\n" + encodedFolder +
                               "x%20y.htm#f\nfile://h/\n" + entry + "\n" + server.url("/b/g?y#s") +
                               "\n" + server.url("/b/") + "\n");
    EXPECT_EQ(outcome.status, 0);
}

TEST_F(ScriptingOutput, EveryOptionGivesTheSameBytesWithAnyJobsAndNulEnds) {
    LoopbackServer server;
    // The slow entry (300 ms) comes first and the fast one later, so with -j 8 they finish out of
    // order while the output must keep entry order. The 404 makes the status 1 in each run.
    std::vector<std::string> entries{server.url("/delay?ms=300&name=slow.htm"),
                                     page("l.html", "<a href='a'><img src='b'>"),
                                     server.url("/delay?ms=10&name=fast.htm"),
                                     server.url("/status/404?.htm"),
                                     server.url("/page/last.htm"),
                                     page("l2.html", "<a href='a'><a href='c'>")};
    const std::vector<std::vector<std::string>> optionSets{
        {"--rules", "window", "--with-source"}, {"--rules", "window", "--json"},
        {"--rules", "window", "--unique"},      {},
        {"--json", "--attr", "srcset"},         {"--with-source", "--unique"}};
    for (const auto& options : optionSets) {
        std::string reference;
        for (const char* jobs : {"1", "8"}) {
            for (bool nul : {false, true}) {
                std::vector<std::string> arguments = options;
                arguments.insert(arguments.end(), {"--src", "-j", jobs});
                if (nul) arguments.push_back("-0");
                arguments.insert(arguments.end(), entries.begin(), entries.end());
                Outcome outcome = run(arguments);
                SCOPED_TRACE(::testing::PrintToString(arguments));
                EXPECT_EQ(outcome.status, 1);
                // The first run (-j 1, line ends) is the reference, and later -0 runs must match
                // it with NULs. last.htm shows the run went past the 404.
                if (reference.empty()) {
                    reference = outcome.out;
                    EXPECT_NE(reference.find("last.htm"), std::string::npos);
                } else {
                    EXPECT_EQ(outcome.out, nul ? nulEnded(reference) : reference);
                }
            }
        }
    }
}

TEST_F(ScriptingOutput, OptionsForStandardOutputRefuseResultFiles) {
    const std::string a = page("a.html", "<a href='x'>");
    const std::string file = io.file("results.txt");
    // Each set is a usage error: script outputs with -o or --csv in either order, an unknown or
    // missing --resolve value, --attr under the window rules, and an --attr value with "=" or an
    // empty one.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--json", "-o", file, a},
          {"--with-source", "--csv", file, a},
          {"--unique", "-o", file, a},
          {"-o", file, "--json", a},
          {"--resolve", "sideways", a},
          {"--resolve"},
          {"--rules", "window", "--attr", "x", a},
          {"--attr", "a=b", a},
          {"--attr=", a}}) {
        Outcome outcome = run(arguments);
        SCOPED_TRACE(::testing::PrintToString(arguments));
        // Status 2, no output, the --help hint on standard error, and no result file left behind.
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
        EXPECT_NE(outcome.err.find("Try 'vellumark-cli --help'."), std::string::npos);
        EXPECT_NE(access(file.c_str(), F_OK), 0) << "a result file was made";
    }
    // Both rule sets write result files.
    Outcome outcome = run({"-o", file, a});
    EXPECT_EQ(outcome.status, 0);
    // Result files end each row with "\r\n" under both rule sets.
    EXPECT_EQ(readFile(file), "file://" + dir.path() + "/x\r\n");
    outcome = run({"--rules", "window", "-o", file, a});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(readFile(file), "/x/\r\n");
}

// The browser rules are the default; the window's rules are its rows byte
// for byte, and the old spelling of each says it is old.
TEST_F(ScriptingOutput, BrowserRulesByDefaultAndTheWindowsRulesAsAsked) {
    const std::string a =
        page("a.html", "<a href='&amp; b'><!-- href='c' --><a href = /x.htm/><img src=' //h'>");
    const std::string folder = "file://" + dir.path();
    const std::string browserRows = folder + "/&%20b\n" + "file:///x.htm/\nfile://h/\n";
    const std::string windowRows = "/&amp; b/\n/c/\n/ //h/\n";
    const struct {
        std::vector<std::string> options;
        std::string rows;
        std::string notice;
    } cases[] = {
        {{}, browserRows, ""},
        {{"--rules", "browser"}, browserRows, ""},
        {{"--rules=window"}, windowRows, ""},
        {{"--resolve", "plain"},
         windowRows,
         "--resolve plain is an old spelling: use --rules window"},
        {{"--resolve=browser"},
         browserRows,
         "--resolve browser is an old spelling: use --rules browser"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {"--src", a});
        SCOPED_TRACE(::testing::PrintToString(arguments));
        const Outcome outcome = run(arguments);
        EXPECT_EQ(outcome.out, c.rows);
        EXPECT_EQ(outcome.err, c.notice.empty() ? "" : "vellumark-cli: " + c.notice + "\n");
        EXPECT_EQ(outcome.status, 0);
    }
}

}  // namespace
}  // namespace vlmk
