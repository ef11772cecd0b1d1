/*
 * Records the paths of the files in the program's Samples folder as one scrambled settings value,
 * and later reads them back into an input list. PrepareSampleList joins the paths with "|",
 * scrambles the bytes with ScrambleText and turns them into settings text with
 * bytesToSettingsText. LoadSampleFiles runs the same chain in reverse (settingsTextToBytes, then
 * UnscrambleText) before splitting on "|". Both chains use kScrambleKey; with different keys the
 * split paths would not match the recorded ones.
 */
#include "samples/samples.h"

#include "platform/filesystem.h"

namespace vlmk {
namespace {

// Both PrepareSampleList and LoadSampleFiles build the folder here, so the recorded paths and the
// folder that is opened agree.
std::string sampleFolder(const std::string& programFolder) { return programFolder + "/Samples"; }

}  // namespace

namespace {

// Adds (+1) or subtracts (-1) the key's codes byte by byte, keeping every
// code within 1..255 so that a scrambled text never holds a NUL.
std::string shiftText(std::string_view text, std::string_view key, EventLoop* events,
                      int direction) {
    std::string result;
    result.reserve(text.size());
    std::size_t j = 0;
    for (const char c : text) {
        // The loop yields before every byte rather than on a time budget, so a long list gives the
        // event loop one turn per byte.
        if (events != nullptr) events->yield();
        const int a = static_cast<unsigned char>(c);
        const int k = static_cast<unsigned char>(key[j]);
        // The key repeats: with a 3-byte key, text byte 4 uses key byte 1 again.
        j = (j + 1) % key.size();
        int v = a + direction * k;
        // The wrap is by 255, not 256, so 0 is never produced. With a = 200 and k = 100,
        // scrambling gives 300 - 255 = 45, and unscrambling gives 45 - 100 = -55, + 255 = 200.
        if (v >= 256) v -= 255;
        if (v <= 0) v += 255;
        result.push_back(static_cast<char>(v));
    }
    return result;
}

}  // namespace

std::string ScrambleText(std::string_view text, std::string_view key, EventLoop* events) {
    return shiftText(text, key, events, +1);
}

std::string UnscrambleText(std::string_view text, std::string_view key, EventLoop* events) {
    return shiftText(text, key, events, -1);
}

bool ListContains(const InputList& list, std::string_view text) {
    bool found = false;
    const int count = list.count();
    for (int position = 1; position <= count; ++position) {
        // Every row is compared, even after a match. Positions run from 1 to count.
        if (list.textAt(position) == text) found = true;
    }
    return found;
}

std::string bytesToSettingsText(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // ASCII bytes stay as they are. A byte from 0x80 up becomes the two-byte UTF-8 form of the
        // character with the same code: 0xE9 gives 0xC3 0xA9.
        if (byte < 0x80) {
            text.push_back(c);
        } else {
            text.push_back(static_cast<char>(0xC0 | byte >> 6));
            text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return text;
}

std::string settingsTextToBytes(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            bytes.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        // The length of the UTF-8 sequence; anything malformed counts as one.
        std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        // A sequence cut off by the end of the text is shortened to what is left, so it cannot
        // read past the end.
        if (i + length > text.size()) length = text.size() - i;
        // Only the leads 0xC2 and 0xC3 encode U+0080 to U+00FF, the range bytesToSettingsText
        // writes. For example, 0xC3 0xA9 gives 0xC0 | 0x29 = 0xE9. Any other sequence becomes a
        // single "?".
        if (length == 2 && (lead == 0xC2 || lead == 0xC3)) {
            bytes.push_back(static_cast<char>((lead & 0x03) << 6 | (text[i + 1] & 0x3F)));
        } else {
            bytes.push_back('?');
        }
        i += length;
    }
    return bytes;
}

void PrepareSampleList(const SampleContext& context) {
    const std::string folder = sampleFolder(context.programFolder);
    std::string list;
    // Each entry is added as folder, "/", name and "|". The last "|" is dropped below, so files a
    // and b in folder F give "F/a|F/b".
    for (const std::string& name : ListFiles(folder, "*.*")) {
        list += folder;
        list += '/';
        list += name;
        list += '|';
    }
    if (!list.empty()) list.pop_back();
    const std::string scrambled = ScrambleText(list, kScrambleKey, context.events);
    context.settings.put(kSnapshotKey, bytesToSettingsText(scrambled));
}

void LoadSampleFiles(RowList& inputs, const SampleContext& context) {
    const std::string stored = context.settings.get(kSnapshotKey, "");
    const std::string list =
        UnscrambleText(settingsTextToBytes(stored), kScrambleKey, context.events);
    std::size_t begin = 0;
    // For "x|y", the first pass takes "x" and sets begin to 2. The second finds no "|", takes "y"
    // and sets begin to 4, past the size 3, which ends the loop. An empty list skips the loop.
    while (!list.empty() && begin <= list.size()) {
        std::size_t end = list.find('|', begin);
        if (end == std::string::npos) end = list.size();
        const std::string path = list.substr(begin, end - begin);
        // Files that no longer exist and paths already in the list are skipped, so loading twice
        // appends nothing new.
        if (PathExists(path) && !ListContains(inputs, path)) inputs.append(path);
        begin = end + 1;
    }
    // The question is asked even when no path was appended.
    const Answer answer = context.dialogs.message(kOpenSamplesQuestion, context.appTitle,
                                                  MessageButtons::YesNo, MessageIcon::None);
    if (answer == Answer::Yes) context.shell.openFolder(sampleFolder(context.programFolder) + "/");
}

void PushButton3_Click(RowList& inputs, const SampleContext& context, Reporter& reporter) {
    Procedure proc(reporter, kPushButton3Location);
    proc.step(100, [&] { LoadSampleFiles(inputs, context); });
}

}  // namespace vlmk
