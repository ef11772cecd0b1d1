#include "platform/document_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace vlmk {
namespace {

using test::TempDir;

// Everything `path` holds, read `chunk` bytes at a time until a read gives
// nothing.
std::string ReadAll(const std::string& path, std::size_t chunk) {
    DocumentFile file(path);
    std::string all;
    std::vector<char> buffer(chunk);
    while (std::size_t got = file.read(buffer.data(), buffer.size()))
        all.append(buffer.data(), got);
    return all;
}

// Documents opened one after another from one folder are opened relative to
// it once a few came from it; each still reads whole, whether its reads end
// short, exactly at the end of a read, or on an empty read.
TEST(DocumentFile, DocumentsInARowFromOneFolderReadWhole) {
    TempDir dir;
    const std::vector<std::size_t> sizes = {100, 0, 4096, 4095, 4097, 1, 8192, 3 * 4096 + 7};
    for (std::size_t chunk : {std::size_t{4096}, std::size_t{65536}}) {
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            std::string bytes(sizes[i], 'a');
            for (std::size_t at = 0; at < bytes.size(); at += 97)
                bytes[at] = static_cast<char>('b' + i);
            const std::string path = dir.file(std::to_string(i) + ".html");
            test::writeFile(path, bytes);
            EXPECT_EQ(ReadAll(path, chunk), bytes) << "size " << sizes[i] << ", chunk " << chunk;
        }
    }
    ForgetDocumentFolder();
}

// Files under /proc are made as they are read, a page or so a read: taken
// after others from their folder, they are still read to their end.
TEST(DocumentFile, FilesMadeAsTheyAreReadReadToTheirEnd) {
    const std::string whole = test::readFile("/proc/kallsyms");
    ASSERT_GT(whole.size(), std::size_t{65536});
    EXPECT_EQ(ReadAll("/proc/version", 65536), test::readFile("/proc/version"));
    EXPECT_EQ(ReadAll("/proc/cmdline", 65536), test::readFile("/proc/cmdline"));
    EXPECT_EQ(ReadAll("/proc/kallsyms", 65536), whole);
    ForgetDocumentFolder();
}

}  // namespace
}  // namespace vlmk
