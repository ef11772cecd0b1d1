// Fuzzes the HTML tokenizer and the link rules: any bytes never crash them,
// and the document cut into three blocks at the points its first two bytes
// pick gives exactly the links of the whole document at once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "html/links.h"

namespace {

class Rows : public vlmk::html::LinkSink {
public:
    void link(const vlmk::html::Link& link) override {
        text.append(link.kind).append(1, '\0').append(link.tag).append(1, '\0');
        text.append(link.value).append(1, '\0').append(std::to_string(link.line));
        text.append(link.ofBase ? "B\n" : "\n");
    }
    std::string text;
};

std::string links(std::string_view document, std::size_t first, std::size_t second) {
    Rows rows;
    vlmk::html::LinkReader reader(rows, {"href", "src", "srcset", "encoding"});
    reader.feed(document.substr(0, first));
    reader.feed(document.substr(first, second - first));
    reader.feed(document.substr(second));
    reader.finish();
    return rows.text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string_view document(reinterpret_cast<const char*>(data + 2), size - 2);
    std::size_t first = data[0] % (document.size() + 1);
    std::size_t second = first + data[1] % (document.size() - first + 1);
    if (links(document, first, second) != links(document, document.size(), document.size())) {
        std::abort();
    }
    return 0;
}
