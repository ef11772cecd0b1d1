// Fuzzes the WARC reader: any bytes never crash it, its sink is called in
// order (begin, body, then end or discard; damage outside documents), and
// it tells the same documents and the same damage offsets for the file cut
// into three blocks as for the whole. The first two bytes choose where to
// cut. (Only the reasons of damage and the bodies of void documents may
// differ: ISA-L finds corrupt data a few bytes sooner or later by the blocks
// it gets, so what it gave before may already have shown bytes that are no
// record.)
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
        body_ += bytes;
        return true;
    }
    void end() override {
        if (!open_) std::abort();
        open_ = false;
        text += body_ + "\nend\n";
        body_.clear();
    }
    void discard() override {
        if (!open_) std::abort();
        open_ = false;
        text += "discard\n";
        body_.clear();
    }
    void damage(const vlmk::warc::Damage& damage) override {
        if (open_) std::abort();
        if (damage.reason.empty()) std::abort();
        text += "damage " + std::to_string(damage.offset) + "\n";
    }
    void close() {
        if (open_) std::abort();  // the end of the file settles every document
    }

private:
    bool open_ = false;
    std::string body_;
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
