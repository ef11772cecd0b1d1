// Fuzzes the WARC reader: any bytes never crash it, its sink is called in
// order (begin, body, then end or discard; damage outside documents; no
// document left open at the end), and it tells the same for the file cut
// into three blocks as for the whole, unless the gzip data is damaged: ISA-L
// finds corrupt data a few bytes sooner or later by the blocks it gets, and
// what it gave before that decides what else is told (a member whose damage
// follows other damage told in it is not told again, so the gzip layer is
// checked here on its own). For the same reason,
// a body whose content coding breaks off may be cut sooner: of two bodies,
// one starts with the other. The first two bytes choose where to cut.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "warc/inflater.h"
#include "warc/reader.h"

namespace {

// Everything the sink is told, written down in order.
class Log : public vlmk::warc::Sink {
public:
    std::string text;  // without the bodies
    std::vector<std::string> bodies;
    bool gzipDamage = false;

    void begin(const vlmk::warc::Document& document) override {
        if (open_) std::abort();
        open_ = true;
        text += "begin " + document.targetUri + " " + document.date + " " + document.contentType +
                " " + std::to_string(document.offset) + "\n";
        bodies.emplace_back();
    }
    bool body(std::string_view bytes) override {
        if (!open_ || bytes.empty()) std::abort();
        bodies.back() += bytes;
        return true;
    }
    void end() override {
        if (!open_) std::abort();
        open_ = false;
        text += "end\n";
    }
    void discard() override {
        if (!open_) std::abort();
        open_ = false;
        text += "discard\n";
    }
    void damage(const vlmk::warc::Damage& damage) override {
        if (open_ || damage.reason.empty()) std::abort();
        gzipDamage = gzipDamage || damage.reason.find("gzip") != std::string::npos;
        text += "damage " + std::to_string(damage.offset) + " " + damage.reason + "\n";
    }
    void close() const {
        if (open_) std::abort();
    }

private:
    bool open_ = false;
};

// Whether `file` is uncompressed, or gzip members end to end, each whole.
bool gzipWhole(std::string_view file) {
    if (file.size() < 2 || file[0] != '\x1F' || file[1] != '\x8B') return true;
    vlmk::warc::Inflater inflater;
    std::string out(std::size_t{1} << 16, '\0');
    std::string rest(file);
    while (!rest.empty()) {
        if (rest.size() < 2 || rest[0] != '\x1F' || rest[1] != '\x8B') return false;
        inflater.start(vlmk::warc::Inflater::Format::Gzip);
        std::string_view in = rest;
        for (;;) {
            std::size_t used = 0;
            std::size_t written = 0;
            const vlmk::warc::Inflater::Status status =
                inflater.inflate(in, out.data(), out.size(), used, written);
            in.remove_prefix(used);
            if (status == vlmk::warc::Inflater::Status::Damaged) return false;
            if (status == vlmk::warc::Inflater::Status::Ended) {
                rest = inflater.givenBack() + std::string(in);
                break;
            }
            if (written < out.size() && in.empty()) return false;  // cut short
        }
    }
    return true;
}

Log read(std::string_view file, std::size_t first, std::size_t second) {
    Log log;
    vlmk::warc::Reader reader(log);
    reader.feed(file.substr(0, first));
    reader.feed(file.substr(first, second - first));
    reader.feed(file.substr(second));
    reader.finish();
    log.close();
    return log;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string_view file(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::size_t first = data[0] * file.size() / 256;
    const std::size_t second = first + data[1] * (file.size() - first) / 256;
    vlmk::warc::recognise(file);
    const Log whole = read(file, file.size(), file.size());
    const Log blocks = read(file, first, second);
    if (whole.gzipDamage || blocks.gzipDamage || !gzipWhole(file)) return 0;
    if (whole.text != blocks.text || whole.bodies.size() != blocks.bodies.size()) std::abort();
    for (std::size_t i = 0; i < whole.bodies.size(); ++i) {
        const std::string& one = whole.bodies[i];
        const std::string& other = blocks.bodies[i];
        if (!one.starts_with(other) && !other.starts_with(one)) std::abort();
    }
    return 0;
}
