#include "cli/cli.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace vlmk {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

class CliTest : public ::testing::Test {
protected:
    Outcome run(const std::vector<std::string>& arguments, const std::string& input = "") {
        writeFile(io.file("in"), input);
        int in = open(io.file("in").c_str(), O_RDONLY);
        int out = open(io.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(io.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int status = RunCommandLine(arguments, CliStreams{in, out, err});
        close(in);
        close(out);
        close(err);
        return {status, readFile(io.file("out")), readFile(io.file("err"))};
    }
    std::string page(const std::string& name, const std::string& body) {
        writeFile(dir.file(name), body);
        return dir.file(name);
    }

    TempDir dir;
    TempDir io;
};

TEST_F(CliTest, RowsOfEveryEntryInArgumentOrder) {
    std::string a = page("a.html", "<a href='x.htm'><img src='i.gif'>");
    std::string b = page("b.html", "<a HREF=\"y/\">");
    EXPECT_EQ(run({a, b}).out, "/x.htm\n/y/\n");
    EXPECT_EQ(run({"--src", b, a}).out, "/y/\n/x.htm\n/i.gif/\n");
    EXPECT_EQ(run({"--no-href", "--src", a}).out, "/i.gif/\n");
    EXPECT_EQ(run({"-0", a, b}).out, std::string("/x.htm\0/y/\0", 11));
    EXPECT_EQ(run({"", a}).out, "/x.htm\n");  // an empty entry names no document
}

TEST_F(CliTest, ARelativeFileNameStaysALocalFile) {
    page("rel.html", "href='r'");
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    Outcome outcome = run({"rel.html", "./rel.html"});
    ASSERT_EQ(chdir(saved), 0);
    EXPECT_EQ(outcome.out, "/r/\n/r/\n");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
}

TEST_F(CliTest, ListsStandWhereTheOptionStands) {
    std::string a = page("a.html", "href='a'");
    std::string b = page("b.html", "href='b'");
    std::string c = page("c.html", "href='c'");
    // CR LF, CR and LF line ends, a blank line and a final LF: empty entries
    // name no document and are skipped.
    writeFile(dir.file("list.txt"), b + "\r\n\r\n" + c + "\r" + b + "\n");
    EXPECT_EQ(run({a, "-l", dir.file("list.txt"), a}).out, "/a/\n/b/\n/c/\n/b/\n/a/\n");
    EXPECT_EQ(run({"-l", "-"}, c + "\n").out, "/c/\n");
}

TEST_F(CliTest, ResultFilesUseTheSavedFormats) {
    std::string a = page("a.html", "href='a/' href='b,c/'");
    Outcome outcome = run({"-o", dir.file("out.txt"), "--csv", dir.file("out.csv"), a});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(readFile(dir.file("out.txt")), "/a/\r\n/b,c/\r\n");
    EXPECT_EQ(readFile(dir.file("out.csv")), "/a/,/b,c/,\r\n");

    std::string empty = page("none.html", "no links");
    run({"-o", dir.file("empty.txt"), "--csv", dir.file("empty.csv"), empty});
    EXPECT_EQ(readFile(dir.file("empty.txt")), "");
    EXPECT_EQ(readFile(dir.file("empty.csv")), "\r\n");
}

TEST_F(CliTest, AFailedEntryIsNamedAndSetsStatusOne) {
    std::string a = page("a.html", "href='a'");
    std::string missing = dir.file("missing.html");
    Outcome outcome = run({missing, a});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "/a/\n");
    EXPECT_EQ(outcome.err,
              "vellumark-cli: error while reading " + missing +
                  ":\nNo such file or directory\n"
                  "in Vellumark2021/08/31.ExtractLinks.GetUrls at line 122\n\n"
                  "Please email screenshot of this message to support@vellumark.example\n");
}

TEST_F(CliTest, UsageErrorsExitWithTwo) {
    for (std::vector<std::string> arguments : std::vector<std::vector<std::string>>{
             {}, {"--bogus"}, {"-j"}, {"-j", "0"}, {"--timeout", "x"}, {"-l", dir.file("none")},
             {"--href=1"}}) {
        Outcome outcome = run(arguments);
        EXPECT_EQ(outcome.status, 2) << (arguments.empty() ? "" : arguments[0]);
        EXPECT_NE(outcome.err.find("usage: vellumark-cli"), std::string::npos);
        EXPECT_EQ(outcome.out, "");
    }
    EXPECT_EQ(run({"-o", dir.file("no/such/folder/out.txt"), page("a", "")}).status, 2);
    Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: vellumark-cli", 0), 0u);
}

TEST_F(CliTest, AListOfOnlyEmptyLinesAddsNothing) {
    writeFile(dir.file("blank.txt"), "\n\r\n");
    Outcome outcome = run({"-l", dir.file("blank.txt")});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "vellumark-cli: No URLs added.\n");
}

TEST_F(CliTest, OutputDoesNotDependOnDownloadsInFlight) {
    std::vector<std::string> arguments;
    for (int i = 0; i < 40; ++i) {
        arguments.push_back(page(std::to_string(i), "href='" + std::to_string(i) + "' src='s'"));
    }
    arguments.push_back("--src");
    std::string one = run([&] { auto a = arguments; a.insert(a.begin(), {"-j", "1"}); return a; }())
                          .out;
    std::string many = run([&] { auto a = arguments; a.insert(a.begin(), {"-j", "16"}); return a; }())
                           .out;
    EXPECT_EQ(one, many);
    EXPECT_EQ(one.substr(0, 11), "/0/\n/s/\n/1/");
}

}  // namespace
}  // namespace vlmk
