#include "engine/address_list.h"

#include "engine/text.h"

namespace vlmk {

std::vector<std::string> SplitListLines(std::string_view bytes) {
    std::vector<std::string> entries;
    auto add = [&](std::string_view piece) {
        std::string& entry = entries.emplace_back();
        appendDocumentText(entry, piece);
    };
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t cr = bytes.find('\r', i);
        std::string_view line = bytes.substr(i, cr == std::string_view::npos ? cr : cr - i);
        for (std::size_t lf; (lf = line.find('\n')) != std::string_view::npos;) {
            add(line.substr(0, lf));
            line.remove_prefix(lf + 1);
        }
        add(line);
        if (cr == std::string_view::npos) break;
        i = cr + 1;
        if (i < bytes.size() && bytes[i] == '\n') ++i;
    }
    return entries;
}

}  // namespace vlmk
