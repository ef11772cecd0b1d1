// The soak's material and its seeded sequences of commands.
#include <random>

#include "window_soak.h"

namespace vlmk::test {
namespace {

// A document of `links` href links and `links / 2` src links, the links
// relative and absolute, with `padding` bytes of text between them.
std::string document(const std::string& name, int links, int padding) {
    // Each href is relative except every third (i % 3 == 0), which gets an absolute host; each
    // even i adds an image, so links 4 gives hrefs 0 and 3 absolute and images at 0 and 2.
    std::string html = "<html><head><title>" + name + "</title></head><body>\n";
    // The filler becomes the anchor text of every link, letting padding grow the document without
    // adding links.
    const std::string filler(static_cast<std::size_t>(padding), 'x');
    for (int i = 0; i < links; ++i) {
        html += "<a href=\"" + (i % 3 == 0 ? "http://h.example/" : std::string()) + name + "/" +
                std::to_string(i) + ".html\">" + filler + "</a>\n";
        if (i % 2 == 0) html += "<img src='" + name + "-" + std::to_string(i) + ".png'>\n";
    }
    return html + "</body></html>\n";
}

// Gives the label describe() starts with; "?" covers values outside the listed kinds.
const char* kindName(SoakKind kind) {
    switch (kind) {
        case SoakKind::AddFiles:
            return "add files";
        case SoakKind::AddFolder:
            return "add folder";
        case SoakKind::AddUrl:
            return "add URL";
        case SoakKind::LoadUrlList:
            return "load URL list";
        case SoakKind::Start:
            return "start";
        case SoakKind::ClearInputs:
            return "clear list";
        case SoakKind::RemoveInput:
            return "double-click input";
        case SoakKind::DragInput:
            return "drag input";
        case SoakKind::ClearResults:
            return "clear results";
        case SoakKind::RemoveResultByDoubleClick:
            return "double-click result";
        case SoakKind::RemoveResultByDelete:
            return "Delete on result";
        case SoakKind::SaveText:
            return "save as text";
        case SoakKind::SaveCommaDelimited:
            return "save comma delimited";
        case SoakKind::Copy:
            return "copy";
        case SoakKind::ToggleHrefs:
            return "toggle HREFs";
        case SoakKind::ToggleSrcs:
            return "toggle SRCs";
        case SoakKind::Escape:
            return "Escape";
        case SoakKind::Close:
            return "close";
    }
    return "?";
}

}  // namespace

// Builds a one-line label for fault messages: the kind, each answer part in brackets, then the
// fields that kind uses. A RemoveInput with pick 7 and wait 2 reads "double-click input pick 7,
// wait 2".
std::string describe(const SoakCommand& command) {
    std::string text = kindName(command.kind);
    for (const std::string& part : command.answer) text += " [" + part + "]";
    switch (command.kind) {
        case SoakKind::RemoveInput:
        case SoakKind::RemoveResultByDoubleClick:
        case SoakKind::RemoveResultByDelete:
            text += " pick " + std::to_string(command.pick);
            break;
        case SoakKind::DragInput:
            text += " pick " + std::to_string(command.pick) + " by " + std::to_string(command.step);
            break;
        case SoakKind::SaveText:
        case SoakKind::SaveCommaDelimited:
            text += command.overwrite ? " overwrite" : " keep";
            break;
        default:
            break;
    }
    return text + ", wait " + std::to_string(command.wait);
}

// Writes the local documents, a folder tree and a URL list file, and collects the server addresses
// the commands draw from.
SoakMaterial::SoakMaterial() {
    // Small documents are read ahead of their turn; those past the soak's
    // scan-ahead limit stream their rows at their turn.
    const struct {
        const char* name;
        int links;
        int padding;
    } documents[] = {
        {"small.htm", 4, 0}, {"none.htm", 0, 10},   {"wide.html", 40, 2},
        {"big.htm", 60, 90}, {"huge.htm", 300, 40},
    };
    for (const auto& entry : documents) {
        localFiles.push_back(files_.file(entry.name));
        writeFile(localFiles.back(), document(entry.name, entry.links, entry.padding));
    }
    // Kept last on purpose: onBox accepts the missing-file report only when the open entry is
    // localFiles.back().
    localFiles.push_back(files_.file("gone.htm"));  // never written

    // Two folders, the tree and its sub folder, so adding the tree may reach b.html and skip.txt
    // while adding sub reaches only them.
    const std::string tree = files_.file("tree");
    writeFileAt(tree + "/a.htm", document("a", 3, 0));
    writeFileAt(tree + "/sub/b.html", document("b", 8, 600));
    writeFileAt(tree + "/sub/skip.txt", "<a href='no.html'>");
    folders = {tree, tree + "/sub"};

    // The last address is the one onBox expects "URL not found" for.
    addresses = {
        server_.url("/page/one.xhtml"),
        server_.url("/page/two.xhtml"),
        server_.url("/delay?ms=5&name=soon.xhtml"),
        server_.url("/delay?ms=40&name=late.xhtml"),
        server_.url("/missing.html"),
    };
    addressList = files_.file("list.txt");
    // Lines end in CRLF and name the first, third and last addresses, so loading the list also
    // brings in the missing one.
    writeFile(addressList,
              addresses[0] + "\r\n" + addresses[2] + "\r\n" + addresses.back() + "\r\n");
}

std::string describe(const SoakSetup& setup) {
    return "scan workers " + std::to_string(setup.scanWorkers) + ", downloads in flight " +
           std::to_string(setup.downloadsInFlight) + ", scan-ahead limit " +
           std::to_string(setup.scanAheadLimit) + ", yield budget " +
           std::to_string(setup.yieldMicroseconds) + " us";
}

// Draws a whole sequence from one seed, first the engine setup and then the commands, so a seed
// always rebuilds the same sequence.
SoakSequence drawSequence(std::uint64_t seed, int length, const SoakMaterial& material) {
    std::mt19937_64 random(seed);
    // Takes the draw modulo n, so n must be nonzero; every call site passes a constant or a
    // non-empty list size.
    auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    SoakSequence sequence;
    // The repeated first values make them twice as likely: scan workers -1 and four downloads one
    // time in two, a limit of 4096 one time in two.
    const int scanWorkers[] = {-1, -1, 0, 1};
    const int downloads[] = {4, 4, 1, 2};
    const std::int64_t limits[] = {4096, 4096, 64ll << 20, -1};
    sequence.setup.scanWorkers = scanWorkers[below(4)];
    sequence.setup.downloadsInFlight = downloads[below(4)];
    sequence.setup.scanAheadLimit = limits[below(4)];
    // A 300 us yield budget one time in four, otherwise 0.
    const int budgets[] = {0, 0, 0, 300};
    sequence.setup.yieldMicroseconds = budgets[below(4)];
    // Starts and additions come often enough that most commands meet a run.
    const struct {
        SoakKind kind;
        int weight;
    } weights[] = {
        {SoakKind::AddFiles, 6},
        {SoakKind::AddFolder, 3},
        {SoakKind::AddUrl, 6},
        {SoakKind::LoadUrlList, 2},
        {SoakKind::Start, 16},
        {SoakKind::ClearInputs, 2},
        {SoakKind::RemoveInput, 3},
        {SoakKind::DragInput, 3},
        {SoakKind::ClearResults, 2},
        {SoakKind::RemoveResultByDoubleClick, 3},
        {SoakKind::RemoveResultByDelete, 3},
        {SoakKind::SaveText, 2},
        {SoakKind::SaveCommaDelimited, 2},
        {SoakKind::Copy, 2},
        {SoakKind::ToggleHrefs, 3},
        {SoakKind::ToggleSrcs, 3},
        {SoakKind::Escape, 2},
        {SoakKind::Close, 1},
    };
    // The weights sum to 64, so a kind's chance is its weight over 64; Start, at 16, comes one
    // time in four.
    int total = 0;
    for (const auto& entry : weights) total += entry.weight;

    std::vector<SoakCommand>& commands = sequence.commands;
    for (int i = 0; i < length; ++i) {
        // The draw walks the table subtracting weights; draw 20 passes AddFiles (14 left),
        // AddFolder (11), AddUrl (5), LoadUrlList (3) and lands on Start.
        int draw = static_cast<int>(below(static_cast<std::size_t>(total)));
        SoakCommand command;
        for (const auto& entry : weights) {
            if (draw < entry.weight) {
                command.kind = entry.kind;
                break;
            }
            draw -= entry.weight;
        }
        // Wait, pick, step and overwrite are drawn for every command; kinds that don't use them
        // ignore them.
        command.wait = static_cast<int>(below(4));
        // Pick keeps 16 bits and is later taken modulo the list's size.
        command.pick = static_cast<unsigned>(random() & 0xffff);
        // Step lies in -2 to 2.
        command.step = static_cast<int>(below(5)) - 2;
        command.overwrite = below(2) == 0;
        const auto& files = material.localFiles;
        switch (command.kind) {
            case SoakKind::AddFiles:
                // Half the time one full path; otherwise the root folder followed by two to four
                // bare file names, which may repeat.
                if (below(2) == 0) {
                    command.answer = {files[below(files.size())]};
                } else {
                    command.answer = {material.root()};
                    for (std::size_t n = 2 + below(3); n > 0; --n) {
                        const std::string& path = files[below(files.size())];
                        // The name after the last '/'.
                        command.answer.push_back(path.substr(path.rfind('/') + 1));
                    }
                }
                break;
            case SoakKind::AddFolder:
                command.answer = {material.folders[below(material.folders.size())]};
                break;
            case SoakKind::AddUrl:
                command.answer = {material.addresses[below(material.addresses.size())]};
                break;
            case SoakKind::LoadUrlList:
                command.answer = {material.addressList};
                break;
            case SoakKind::SaveText:
                command.answer = {below(2) == 0 ? "results.txt" : "other.txt"};
                break;
            case SoakKind::SaveCommaDelimited:
                command.answer = {below(2) == 0 ? "results.csv" : "other.csv"};
                break;
            default:
                break;
        }
        commands.push_back(std::move(command));
    }
    return sequence;
}

}  // namespace vlmk::test
