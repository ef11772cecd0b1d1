/*
 * Saves the results list to disk through the text button and the comma button, using scripted
 * dialogs, file hooks and real temporary folders, and checks the exact bytes written. The helpers
 * click and locationOf map each format to its button and to the location its reports name. The
 * cases cover choosing and overwriting a file, failures at each step with their step numbers, a
 * full disk, a blocking pipe, rows removed during a save, and file modes. Whenever the save
 * writes, the pointer history is expected to read 11 then 0, and the text file slot must be handed
 * back.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <new>

#include "results/results_fixture.h"
#include "support/fault_support.h"
#include "support/test_support.h"

namespace vlmk {
namespace {

using test::listFolder;
using test::readFile;
using test::ResultsBench;
using test::TempDir;
using test::writeFile;

enum class Save { Text, Comma };

// Text goes to PushButton6 and comma to PushButton1. locationOf below must pair them the same way,
// or the report checks would compare against the wrong location.
void click(ResultsBench& bench, Save save) {
    if (save == Save::Text) {
        bench.commands->PushButton6_Click();
    } else {
        bench.commands->PushButton1_Click();
    }
}

const char* locationOf(Save save) {
    return save == Save::Text ? kPushButton6Location : kPushButton1Location;
}

TEST(SaveResults, FilesHoldTheRowsByteForByte) {
    struct Case {
        const char* name;
        Save save;
        std::vector<std::string> rows;
        std::string bytes;
    };
    const std::vector<std::string> abc{"a/", "b/", "c/"};
    // Worked sizes: text writes each row followed by CR LF, 3 × 4 = 12 bytes. Comma writes each
    // row followed by a comma, then one CR LF, 3 × 3 + 2 = 11. So an empty list gives no bytes for
    // text but still a CR LF for comma.
    const Case cases[] = {
        {"text: three rows, 12 bytes", Save::Text, abc, "a/\r\nb/\r\nc/\r\n"},
        {"comma: three rows, 11 bytes", Save::Comma, abc, "a/,b/,c/,\r\n"},
        {"text: empty list, 0 bytes", Save::Text, {}, ""},
        {"comma: empty list, CR LF", Save::Comma, {}, "\r\n"},
        {"comma: one row", Save::Comma, {"x"}, "x,\r\n"},
        {"comma inside a row, unchanged", Save::Comma, {"a,b", "c"}, "a,b,c,\r\n"},
        {"text: comma and quote unchanged", Save::Text, {"a,\"b\""}, "a,\"b\"\r\n"},
        {"non-ASCII and an invalid byte as held",
         Save::Text,
         {"\xD0\x96/", "x\xFFy"},
         "\xD0\x96/\r\nx\xFFy\r\n"},
        {"comma: non-ASCII", Save::Comma, {"\xC3\xA9", "\xFF"}, "\xC3\xA9,\xFF,\r\n"},
        {"duplicates kept", Save::Text, {"a/", "a/"}, "a/\r\na/\r\n"},
        {"comma: duplicates kept", Save::Comma, {"a/", "a/"}, "a/,a/,\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ResultsBench bench(c.rows);
        // Only the file dialog's answer is queued; no overwrite answer is needed because the
        // target does not exist yet.
        bench.dialogs.saveAnswers.push_back(dir.file("out.txt"));
        click(bench, c.save);
        EXPECT_EQ(readFile(dir.file("out.txt")), c.bytes);
        EXPECT_TRUE(bench.reporter.reports.empty());
        EXPECT_TRUE(bench.dialogs.boxes.empty()) << "no question for a new file";
        // Exactly one file request is expected, with an empty name and folder; its filter keeps
        // the trailing bar.
        ASSERT_EQ(bench.dialogs.fileRequests.size(), 1u);
        const FileDialogRequest& request = bench.dialogs.fileRequests[0];
        EXPECT_EQ(request.title, "Save");
        EXPECT_EQ(request.filter, "Text Files (*.txt)|*.txt|All Files (*.*)|*.*|");
        EXPECT_EQ(request.fileName, "");
        EXPECT_EQ(request.folder, "");
        EXPECT_EQ(bench.pointer.history, (std::vector<int>{11, 0}));
        EXPECT_EQ(bench.list.rows, c.rows) << "the list is not changed";
        EXPECT_FALSE(bench.slot.taken());
    }
}

TEST(SaveResults, ChoosingTheFile) {
    struct Case {
        const char* name;
        bool exists;
        std::optional<Answer> answer;  // to the question; none: the dialog is cancelled
        const char* fileName;
        bool written;
    };
    const Case cases[] = {
        {"overwrite answered Yes", true, Answer::Yes, "out.txt", true},
        {"overwrite answered No", true, Answer::No, "out.txt", false},
        {"a name without an extension is saved as typed", false, Answer::Yes, "results", true},
        {"cancelled", false, std::nullopt, "out.txt", false},
        {"cancelled with an existing file", true, std::nullopt, "out.txt", false},
    };
    for (Save save : {Save::Text, Save::Comma}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            TempDir dir;
            const std::string path = dir.file(c.fileName);
            if (c.exists) writeFile(path, "old content that is longer");
            ResultsBench bench({"a/"});
            // When answer is nullopt nothing is queued, so the file dialog gets no path and the
            // save counts as cancelled. Otherwise both the path and the overwrite answer are
            // queued, even for a new file, where the answer goes unused.
            if (c.answer) {
                bench.dialogs.saveAnswers.push_back(path);
                bench.dialogs.answers.push_back(*c.answer);
            }
            click(bench, save);
            const std::string expected = save == Save::Text ? "a/\r\n" : "a/,\r\n";
            if (c.written) {
                EXPECT_EQ(readFile(path), expected);
            } else if (c.exists) {
                EXPECT_EQ(readFile(path), "old content that is longer");
            }
            // The folder holds one file if one existed or was written, and none otherwise, so a
            // cancelled save into an empty folder creates nothing.
            EXPECT_EQ(listFolder(dir.path()).size(), c.exists || c.written ? 1u : 0u);
            // The overwrite question appears only for an existing file, and only when the file
            // dialog returned a path.
            if (c.exists && c.answer) {
                ASSERT_EQ(bench.dialogs.boxes.size(), 1u);
                const auto& box = bench.dialogs.boxes[0];
                EXPECT_EQ(box.text, "Are you sure you wish to overwrite " + path + " ?");
                EXPECT_EQ(box.caption, "Vellumark Title");
                EXPECT_EQ(box.buttons, MessageButtons::YesNo);
                EXPECT_EQ(box.icon, MessageIcon::None);
            } else {
                EXPECT_TRUE(bench.dialogs.boxes.empty());
            }
            EXPECT_EQ(bench.pointer.history,
                      (c.written ? std::vector<int>{11, 0} : std::vector<int>{}));
            EXPECT_TRUE(bench.reporter.reports.empty());
        }
    }
}

// Every failure of the file is one report at its step; the old file stays,
// no temporary file is left, the pointer and the slot are given back.
TEST(SaveResults, AFailingFileGivesOneReportAndLeavesTheOldFile) {
    // failingWrite counts calls through the write hook starting at 1; step is the number the
    // single report must carry.
    struct Case {
        const char* name;
        Save save;
        int failingWrite;  // 0: writes work
        int syncError;     // 0: the flush to disk works
        bool slotTaken;
        const char* target;  // in the test folder, which holds out.txt
        int step;
        const char* description;
    };
    // Step numbers depend on the format: 140 means a write failure for the comma save but a
    // completion failure for the text save, so each case pairs its step with its own save.
    const Case cases[] = {
        {"text: cannot open", Save::Text, 0, 0, false, "out.txt/x", 130, "Not a directory"},
        {"comma: cannot open", Save::Comma, 0, 0, false, "out.txt/x", 130, "Not a directory"},
        {"text: missing folder", Save::Text, 0, 0, false, "missing/out.txt", 130,
         "No such file or directory"},
        {"comma: missing folder", Save::Comma, 0, 0, false, "missing/out.txt", 130,
         "No such file or directory"},
        {"text: slot taken", Save::Text, 0, 0, true, "out.txt", 130, "File already open"},
        {"comma: slot taken", Save::Comma, 0, 0, true, "out.txt", 130, "File already open"},
        {"text: disk full part-way", Save::Text, 3, 0, false, "out.txt", 136,
         "No space left on device"},
        {"comma: disk full part-way", Save::Comma, 3, 0, false, "out.txt", 140,
         "No space left on device"},
        {"text: disk full on the last write", Save::Text, 5, 0, false, "out.txt", 136,
         "No space left on device"},
        {"text: completion fails", Save::Text, 0, EIO, false, "out.txt", 140, "Input/output error"},
        {"comma: completion fails", Save::Comma, 0, EIO, false, "out.txt", 142,
         "Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The old content lets every case show that a failed save leaves the existing file as it
        // was.
        writeFile(dir.file("out.txt"), "old content");
        ResultsSettings settings;
        int writes = 0;
        // The small block size makes five rows take several writes through the hook, so a case can
        // fail one of them part-way.
        settings.fileHooks.blockSize = 4;
        // Only write number c.failingWrite fails, with ENOSPC; every other write passes to the
        // real write, so a value of 0 never fails.
        settings.fileHooks.write = [&](int fd, const char* data, std::size_t size) -> ssize_t {
            if (++writes == c.failingWrite) {
                errno = ENOSPC;
                return -1;
            }
            return ::write(fd, data, size);
        };
        // A non-zero syncError fails the flush with that errno even though every write succeeded.
        settings.fileHooks.sync = [&](int fd) {
            if (c.syncError == 0) return ::fsync(fd);
            errno = c.syncError;
            return -1;
        };
        ResultsBench bench({"row1", "row2", "row3", "row4", "row5"}, settings);
        const std::string path = dir.file(c.target);
        bench.dialogs.saveAnswers.push_back(path);
        bench.dialogs.answers.push_back(Answer::Yes);
        // Taking a lease before the click makes the save find the slot already taken. That lease
        // lives until the end of the iteration, so the slot must still read as taken afterwards.
        std::optional<TextFileSlot::Lease> other;
        if (c.slotTaken) other.emplace(bench.slot.take());
        click(bench, c.save);
        EXPECT_EQ(bench.reporter.reports, std::vector<std::string>{composeReport(
                                              c.description, locationOf(c.save), c.step)});
        EXPECT_EQ(readFile(dir.file("out.txt")), "old content");
        // Only out.txt remains, which shows the failed save left no temporary file in the folder.
        EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"out.txt"});
        EXPECT_EQ(bench.pointer.history, (std::vector<int>{11, 0}));
        EXPECT_EQ(bench.slot.taken(), c.slotTaken) << "only its own lease is given back";
    }
}

// A file with a second hard link is written in place at the completion;
// a copy that fails there names, in its one report, the file that keeps
// the rows.
TEST(SaveResults, AFailedCopyIntoAFileWrittenInPlaceNamesWhereTheRowsAre) {
    for (Save save : {Save::Text, Save::Comma}) {
        SCOPED_TRACE(save == Save::Text ? "text" : "comma");
        TempDir dir;
        writeFile(dir.file("out.txt"), "old content");
        ASSERT_EQ(link(dir.file("out.txt").c_str(), dir.file("alias.txt").c_str()), 0);
        // The target's inode lets the hook fail only writes into out.txt itself. The temporary
        // file fills normally, and only the copy into the linked file fails.
        struct stat target {};
        ASSERT_EQ(stat(dir.file("out.txt").c_str(), &target), 0);
        ResultsSettings settings;
        settings.fileHooks.write = [&](int fd, const char* data, std::size_t size) -> ssize_t {
            struct stat st {};
            if (fstat(fd, &st) == 0 && st.st_ino == target.st_ino) {
                errno = EIO;
                return -1;
            }
            return ::write(fd, data, size);
        };
        ResultsBench bench({"row1", "row2"}, settings);
        bench.dialogs.saveAnswers.push_back(dir.file("out.txt"));
        bench.dialogs.answers.push_back(Answer::Yes);
        click(bench, save);
        std::string kept;
        // The kept file is found by its temporary-name prefix. Its content must be the full save,
        // and the report must name its path.
        for (const std::string& name : listFolder(dir.path())) {
            if (name.starts_with(".vellumark-")) kept = dir.file(name);
        }
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(readFile(kept), save == Save::Text ? "row1\r\nrow2\r\n" : "row1,row2,\r\n");
        EXPECT_EQ(bench.reporter.reports, std::vector<std::string>{composeReport(
                                              "Input/output error; the results are kept in " + kept,
                                              locationOf(save), save == Save::Text ? 140 : 142)});
        EXPECT_EQ(bench.pointer.history, (std::vector<int>{11, 0}));
        EXPECT_FALSE(bench.slot.taken());
    }
}

// A real full disk (a private tmpfs with no room left): one report, the
// old file as it was, no temporary file beside it, for both formats and for
// a file that did not exist.
TEST(SaveResults, AFullDiskKeepsTheOldFile) {
    TempDir disk;
    std::string why;
    // The first lambda prepares the disk and the second runs the saves once it is full and returns
    // what it saw. An empty result, with its reason in why, makes the test skip.
    const std::optional<std::string> seen = test::InFullTmpfs(
        disk.path(), 64, [&] { writeFile(disk.file("old.txt"), "old content"); },
        [&] {
            std::string seen;
            const struct {
                Save save;
                const char* name;
            } saves[] = {
                {Save::Text, "old.txt"}, {Save::Comma, "old.txt"}, {Save::Text, "new.txt"}};
            for (const auto& save : saves) {
                ResultsBench bench({"row1", "row2"});
                bench.dialogs.saveAnswers.push_back(disk.file(save.name));
                bench.dialogs.answers.push_back(Answer::Yes);
                click(bench, save.save);
                // Each save's reports are joined with bars and ended with a line break, so the
                // final comparison also checks how many reports each save gave.
                for (const std::string& report : bench.reporter.reports) seen += report + "|";
                seen += "\n";
            }
            // The old file's content and the folder listing are added at the end; they show that
            // no new.txt and no temporary file was left.
            seen += readFile(disk.file("old.txt")) + "\n";
            for (const std::string& name : listFolder(disk.path())) seen += name + " ";
            return seen;
        },
        why);
    if (!seen) GTEST_SKIP() << "no private tmpfs: " << why;
    const std::string full = "No space left on device";
    // At the write steps, as a write that fails part-way.
    EXPECT_EQ(*seen, composeReport(full, locationOf(Save::Text), 136) + "|\n" +
                         composeReport(full, locationOf(Save::Comma), 140) + "|\n" +
                         composeReport(full, locationOf(Save::Text), 136) + "|\n" +
                         "old content\n.filler old.txt ");
}

// A failure that is not the file's own (no memory for a block) ends the
// save the same way as a failed write: one report, pointer and slot given
// back, the old file kept.
TEST(SaveResults, AnyFailureOfAWriteGivesOneReportAtTheWriteStep) {
    struct Case {
        const char* name;
        Save save;
        int failingWrite;
        int step;
    };
    // With five rows, the comma case for write 6 reaches the CR LF written at the completion, yet
    // its report still carries the write step 140.
    const Case cases[] = {
        {"text: part-way", Save::Text, 2, 136},
        {"comma: part-way", Save::Comma, 2, 140},
        {"comma: the final CR LF, written at the completion", Save::Comma, 6, 140},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeFile(dir.file("out.txt"), "old content");
        ResultsSettings settings;
        int writes = 0;
        settings.fileHooks.blockSize = 4;
        settings.fileHooks.write = [&](int fd, const char* data, std::size_t size) -> ssize_t {
            // The hook throws instead of setting errno; the report must then carry the exception's
            // what() text at the same write step.
            if (++writes == c.failingWrite) throw std::bad_alloc();
            return ::write(fd, data, size);
        };
        ResultsBench bench({"row1", "row2", "row3", "row4", "row5"}, settings);
        bench.dialogs.saveAnswers.push_back(dir.file("out.txt"));
        bench.dialogs.answers.push_back(Answer::Yes);
        click(bench, c.save);
        EXPECT_EQ(bench.reporter.reports,
                  std::vector<std::string>{
                      composeReport(std::bad_alloc().what(), locationOf(c.save), c.step)});
        EXPECT_EQ(readFile(dir.file("out.txt")), "old content");
        EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"out.txt"});
        EXPECT_EQ(bench.pointer.history, (std::vector<int>{11, 0}));
        EXPECT_FALSE(bench.slot.taken());
    }
}

TEST(SaveResults, RowsRemovedMeanwhileEndTheLoop) {
    for (Save save : {Save::Text, Save::Comma}) {
        TempDir dir;
        // everyTurn gives the event loop a turn wherever it may, so onYield runs during the save.
        ResultsBench bench({"a", "b", "c", "d"}, test::everyTurn());
        bench.dialogs.saveAnswers.push_back(dir.file("out.txt"));
        // Each turn tries both removals on row 1, and the busy save refuses them. The third turn
        // clears the list, and the save ends with the rows already written, two of four here, and
        // no report.
        bench.events.onYield = [&](int turn) {
            // A removal is refused while the save shows the hourglass;
            // "Clear Results" is not.
            bench.list.selected = 1;
            bench.commands->ListView2_DblClick();
            bench.commands->ListView2_KeyDown(kDeleteKey, 0);
            if (turn == 3) bench.commands->PushButton9_Click();
        };
        click(bench, save);
        EXPECT_EQ(readFile(dir.file("out.txt")), save == Save::Text ? "a\r\nb\r\n" : "a,b,\r\n");
        EXPECT_TRUE(bench.reporter.reports.empty());
        // Exactly three turns: the clear at the third ends the loop before another turn comes.
        EXPECT_EQ(bench.events.yields, 3);
        EXPECT_EQ(bench.pointer.history, (std::vector<int>{11, 0}));
    }
}

// A reader that stops reading: the save waits for the pipe with the event
// loop turning (the turns are where this reader empties it).
TEST(SaveResults, AFullPipeTurnsTheEventLoopWhileTheSaveWaits) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
    // Opening non-blocking keeps the open from waiting for a writer, and lets drain stop as soon
    // as a read returns nothing.
    int reader = open(dir.file("fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::string received;
    auto drain = [&] {
        char block[65536];
        for (ssize_t n; (n = read(reader, block, sizeof block)) > 0;) received.append(block, n);
    };
    ResultsSettings settings;
    settings.yieldBudget = std::chrono::hours(1);  // no turns between rows
    // 3000 rows of 99 bytes plus CR LF make 303000 bytes, far more than a pipe usually buffers, so
    // the save must wait while the reader is not reading.
    const std::vector<std::string> rows(3000, std::string(99, 'r'));
    ResultsBench bench(rows, settings);
    bench.dialogs.saveAnswers.push_back(dir.file("fifo"));
    bench.dialogs.answers.push_back(Answer::Yes);
    // The pipe is emptied only on turns. The hour-long budget gives no turns between rows, so a
    // yield count above zero shows that the waits themselves turn the loop.
    bench.events.onYield = [&](int) { drain(); };
    bench.commands->PushButton6_Click();
    // A last drain collects whatever the save wrote after its final turn.
    drain();
    close(reader);
    EXPECT_GT(bench.events.yields, 0);
    EXPECT_EQ(received.size(), rows.size() * 101);
    EXPECT_TRUE(bench.reporter.reports.empty());
    EXPECT_EQ(bench.pointer.history, (std::vector<int>{11, 0}));
}

TEST(SaveResults, ANewFileGetsTheUmaskAndAnOldOneKeepsItsMode) {
    TempDir dir;
    writeFile(dir.file("old.txt"), "x");
    ASSERT_EQ(chmod(dir.file("old.txt").c_str(), 0640), 0);
    ASSERT_EQ(symlink("old.txt", dir.file("link").c_str()), 0);
    // With umask 027, a new file gets 0666 with group write and all other bits cleared: 0640.
    mode_t previous = umask(027);
    ResultsBench bench({"a"});
    // The two file answers are used in order: new.txt for the text save, then the symlink for the
    // comma save. Only the link's target exists, so only one overwrite answer is queued.
    bench.dialogs.saveAnswers = {dir.file("new.txt"), dir.file("link")};
    bench.dialogs.answers.push_back(Answer::Yes);
    bench.commands->PushButton6_Click();
    bench.commands->PushButton1_Click();
    umask(previous);
    struct stat st {};
    ASSERT_EQ(stat(dir.file("new.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ASSERT_EQ(stat(dir.file("old.txt").c_str(), &st), 0);
    // Saving through the link rewrote old.txt and kept its 0640 mode, and the final check shows
    // the link is still a symlink.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(readFile(dir.file("old.txt")), "a,\r\n");
    ASSERT_EQ(lstat(dir.file("link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

}  // namespace
}  // namespace vlmk
