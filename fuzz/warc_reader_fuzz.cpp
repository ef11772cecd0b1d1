// Fuzzes the WARC reader: any bytes never crash it, its sink is called in
// order (begin, body, then end or discard; damage outside documents), and
// it tells the same documents and damage for the file cut into three blocks
// as for the whole. The first two bytes choose where to cut.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "warc/reader.h"

namespace {

// Everything the sink is told, written down in order.
class Log : public vlmk::warc::Sink {
public:
    std::string text;

    void begin(const vlmk::warc::Document& document) override {
        if (open_) std::abort();
        open_ = true;
        text += "begin " + document.targetUri + " " + document.date + " " + document.contentType +
                " " + std::to_string(document.offset) + "\n";
    }
    bool body(std::string_view bytes) override {
        if (!open_ || bytes.empty()) std::abort();
        text += bytes;
        return true;
    }
    void end() override {
        if (!open_) std::abort();
        open_ = false;
        text += "\nend\n";
    }
    void discard() override {
        if (!open_) std::abort();
        open_ = false;
        text += "\ndiscard\n";
    }
    void damage(const vlmk::warc::Damage& damage) override {
        if (open_) std::abort();
        text += "damage " + std::to_string(damage.offset) + " " + damage.reason + "\n";
    }
    void close() {
        if (open_) std::abort();  // the end of the file settles every document
    }

private:
    bool open_ = false;
};

std::string read(std::string_view file, std::size_t first, std::size_t second) {
    Log log;
    vlmk::warc::Reader reader(log);
    reader.feed(file.substr(0, first));
    reader.feed(file.substr(first, second - first));
    reader.feed(file.substr(second));
    reader.finish();
    log.close();
    return log.text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string_view file(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::size_t first = data[0] * file.size() / 256;
    const std::size_t second = first + data[1] * (file.size() - first) / 256;
    vlmk::warc::recognise(file);
    if (read(file, file.size(), file.size()) != read(file, first, second)) std::abort();
    return 0;
}
