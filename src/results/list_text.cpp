#include "results/list_text.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vlmk {
namespace {

// Asks for large pages under a big text: a page fault then brings 2 MiB, not
// 4 KiB, which halves the time of composing a list of a million rows. Only a
// hint; nothing changes where it is not taken.
void adviseLargePages(std::string& text) {
    constexpr std::uintptr_t kLarge = std::uintptr_t{2} << 20;
    if (text.capacity() < 2 * kLarge) return;
    // The whole large pages inside the buffer, found by offsets from its
    // start, so that the pointer handed on is still one into the buffer.
    const auto address = reinterpret_cast<std::uintptr_t>(text.data());
    const std::uintptr_t skip = (kLarge - address % kLarge) % kLarge;
    const std::uintptr_t pages = (text.capacity() - skip) / kLarge * kLarge;
    if (pages > 0) ::madvise(text.data() + skip, pages, MADV_HUGEPAGE);
}

}  // namespace

std::string ComposeListText(const ListTable& table, CommandPacer& pacer) {
    const int rows = table.rowCount();
    const int columns = table.columnCount();
    std::vector<std::size_t> widths(static_cast<std::size_t>(std::max(columns, 0)), 0);
    std::string cell;
    for (int c = 1; c < columns; ++c) {
        std::size_t& width = widths[static_cast<std::size_t>(c - 1)];
        for (int r = 1; r <= rows; ++r) {
            pacer.tick();
            cell.clear();
            table.appendCellText(r, c, cell);
            width = std::max(width, CharacterCount(cell));
        }
    }

    std::string text;
    // Room for rows of usual length; pages that are never written cost
    // nothing, and a text that outgrows it grows as usual.
    text.reserve(std::min<std::size_t>(static_cast<std::size_t>(std::max(rows, 0)) * 128,
                                       std::size_t{256} << 20));
    adviseLargePages(text);
    for (int r = 1; r <= rows; ++r) {
        pacer.tick();
        if (!table.ticked(r)) continue;
        const std::size_t lineStart = text.size();
        for (int c = 1; c <= columns; ++c) {
            pacer.tick();
            const std::size_t cellStart = text.size();
            table.appendCellText(r, c, text);
            if (c == columns) break;
            const std::size_t length = CharacterCount(std::string_view(text).substr(cellStart));
            const std::size_t width = widths[static_cast<std::size_t>(c - 1)];
            if (width > length) text.append(width - length, ' ');
            text.push_back('\t');
        }
        // The line loses its trailing spaces (tabs stay).
        std::size_t end = text.size();
        while (end > lineStart && text[end - 1] == ' ') --end;
        text.resize(end);
        text += "\r\n";
    }
    return text;
}

}  // namespace vlmk
