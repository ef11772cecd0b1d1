#include "engine/scanner.h"

#include <cstring>

#include "engine/text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VLMK_SCAN_AVX2 1
#include <immintrin.h>
#endif

namespace vlmk {
namespace {

// Bytes kept between blocks: the longest name, "=", and nothing more, since
// an "=" is only decided once the byte after it is known.
constexpr std::size_t kCarry = 5;

inline bool isQuote(char c) { return c == '"' || c == '\''; }
inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c; }

// Length of the attribute name before "=" and its lower-case letters.
struct PatternName {
    size_t length;
    const char* letters;
};

PatternName nameOf(LinkPattern pattern) {
    return pattern == LinkPattern::Href ? PatternName{4, "href"} : PatternName{3, "src"};
}

// Whether the name, "=" and a quote stand at `eq` - length .. eq + 1.
inline bool matchesAt(const char* d, size_t eq, PatternName name) {
    for (size_t k = 0; k < name.length; ++k) {
        if (lower(d[eq - name.length + k]) != name.letters[k]) return false;
    }
    return true;
}

#if defined(__SSE2__)
inline unsigned quoteMask(__m128i v) {
    __m128i dq = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
    __m128i ap = _mm_cmpeq_epi8(v, _mm_set1_epi8('\''));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(dq, ap)));
}
#endif

#if defined(VLMK_SCAN_AVX2)
// Machines with AVX2 look at 32 positions at a time, as the 16 below do;
// chosen when the program runs, as the program is built for every x86-64.
bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

__attribute__((target("avx2"))) inline __m256i load(const char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The matches whose "=" stands in [i, to) with at least 32 positions left
// (to <= size - 1, and i >= the name's length); returns where it stopped.
__attribute__((target("avx2"))) size_t findMatches32(const char* d, size_t i, size_t to,
                                                     PatternName name,
                                                     std::vector<std::uint32_t>& valueStarts) {
    const __m256i eqs = _mm256_set1_epi8('=');
    const __m256i caseBit = _mm256_set1_epi8(0x20);
    const __m256i first = _mm256_set1_epi8(name.letters[0]);
    const __m256i doubleQuote = _mm256_set1_epi8('"');
    const __m256i apostrophe = _mm256_set1_epi8('\'');
    for (; i + 32 <= to; i += 32) {
        const __m256i lead = _mm256_or_si256(load(d + i - name.length), caseBit);
        auto mask = static_cast<unsigned>(_mm256_movemask_epi8(
            _mm256_and_si256(_mm256_cmpeq_epi8(load(d + i), eqs), _mm256_cmpeq_epi8(lead, first))));
        if (mask == 0) continue;
        const __m256i next = load(d + i + 1);
        mask &= static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(
            _mm256_cmpeq_epi8(next, doubleQuote), _mm256_cmpeq_epi8(next, apostrophe))));
        while (mask) {
            size_t eq = i + static_cast<size_t>(__builtin_ctz(mask));
            mask &= mask - 1;
            if (matchesAt(d, eq, name)) valueStarts.push_back(static_cast<std::uint32_t>(eq + 2));
        }
    }
    return i;
}
#endif

}  // namespace

void FindMatches(std::string_view document, LinkPattern pattern, size_t from, size_t to,
                 std::vector<std::uint32_t>& valueStarts) {
    const char* d = document.data();
    const size_t size = document.size();
    const PatternName name = nameOf(pattern);
    // "=" needs the name before it and a quote after it.
    if (from < name.length) from = name.length;
    if (size < 1 || to > size - 1) to = size == 0 ? 0 : size - 1;
    size_t i = from;
#if defined(VLMK_SCAN_AVX2)
    if (i + 32 <= to && hasAvx2()) i = findMatches32(d, i, to, name, valueStarts);
#endif
#if defined(__SSE2__)
    // 16 positions at a time: "=" here, a quote after it and the name's first
    // letter (either case) in front; the rest is checked one candidate at a time.
    const __m128i eqs = _mm_set1_epi8('=');
    const __m128i caseBit = _mm_set1_epi8(0x20);
    const __m128i first = _mm_set1_epi8(name.letters[0]);
    while (i + 16 <= to) {
        __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i + 1));
        __m128i lead = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i - name.length));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
            _mm_cmpeq_epi8(here, eqs), _mm_cmpeq_epi8(_mm_or_si128(lead, caseBit), first))));
        if (mask) mask &= quoteMask(next);
        while (mask) {
            size_t eq = i + static_cast<size_t>(__builtin_ctz(mask));
            mask &= mask - 1;
            if (matchesAt(d, eq, name)) valueStarts.push_back(static_cast<std::uint32_t>(eq + 2));
        }
        i += 16;
    }
#endif
    for (; i < to; ++i) {
        if (d[i] == '=' && isQuote(d[i + 1]) && matchesAt(d, i, name)) {
            valueStarts.push_back(static_cast<std::uint32_t>(i + 2));
        }
    }
}

namespace {

// The offset of the first double quote or apostrophe in d[0, size), or size.
size_t findQuote(const char* d, size_t size) {
    size_t i = 0;
#if defined(__SSE2__)
    while (i + 16 <= size) {
        unsigned mask = quoteMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i)));
        if (mask) return i + static_cast<size_t>(__builtin_ctz(mask));
        i += 16;
    }
#endif
    for (; i < size; ++i) {
        if (isQuote(d[i])) return i;
    }
    return size;
}

}  // namespace

size_t ReadQuotedValue(std::string_view document, size_t start) {
    return start + 1 + findQuote(document.data() + start + 1, document.size() - start - 1);
}

namespace {

// The offset of the first ".htm" at or after `from` in d[0, n), or n.
size_t findHtm(const char* d, size_t from, size_t n) {
    if (n < 4 || from > n - 4) return n;
    const size_t last = n - 4;  // the last offset a ".htm" may begin at
    auto htmAt = [d](size_t at) { return std::memcmp(d + at, ".htm", 4) == 0; };
    size_t i = from;
#if defined(__SSE2__)
    // The dots of 16 offsets at a time, each then compared whole: a row
    // holds few dots.
    constexpr size_t kNone = static_cast<size_t>(-1);  // none among these offsets
    auto first = [&](unsigned mask, size_t base) {
        for (; mask != 0; mask &= mask - 1) {
            const size_t at = base + static_cast<size_t>(__builtin_ctz(mask));
            if (at > last) return n;
            if (htmAt(at)) return at;
        }
        return kNone;
    };
    auto dots = [d](size_t at) {
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + at)), _mm_set1_epi8('.'))));
    };
    for (; i + 16 <= n; i += 16) {
        if (const size_t found = first(dots(i), i); found != kNone) return found;
    }
    if (n >= 16 && i <= last) {
        // The offsets left, in one block that ends at the end.
        const size_t start = n - 16;
        const size_t found = first(dots(start) >> (i - start), i);
        return found != kNone ? found : n;
    }
#endif
    for (; i <= last; ++i) {
        if (d[i] == '.' && htmAt(i)) return i;
    }
    return n;
}

// Removes the "/" of every `page` + "/" ("page" is ".htm" or ".html"),
// left to right and without overlaps, in place. There is no ".htm" before
// `from`.
void dropSlashAfter(std::string& text, std::string_view page, size_t from) {
    char* d = text.data();
    const size_t n = text.size();
    const size_t m = page.size() + 1;
    size_t read = 0;   // first byte not yet moved
    size_t write = 0;  // where it goes
    while (from + m <= n) {
        // Both pages begin with ".htm".
        const size_t at = findHtm(d, from, n);
        if (at + m > n) break;
        if ((page.size() == 4 || d[at + 4] == 'l') && d[at + page.size()] == '/') {
            const size_t kept = at + page.size() - read;
            std::memmove(d + write, d + read, kept);
            write += kept;
            read = from = at + m;
        } else {
            from = at + 1;
        }
    }
    if (read == 0) return;
    std::memmove(d + write, d + read, n - read);
    text.resize(write + n - read);
}

bool beginsWithHttp(std::string_view v) {
    return v.size() >= 4 && lower(v[0]) == 'h' && lower(v[1]) == 't' && lower(v[2]) == 't' &&
           lower(v[3]) == 'p';
}

}  // namespace

void ResolveLink(std::string_view value, std::string_view base, std::string& row) {
    if (!value.empty() && value.front() == '/') value.remove_prefix(1);
    // Written at once: the slashes after the base and at the end are those
    // the row is filled with.
    const size_t head = beginsWithHttp(value) ? 0 : base.size() + 1;
    const size_t size = head + value.size();  // never 0: an empty value is joined
    row.assign(size + 1, '/');
    if (head != 0) std::memcpy(row.data(), base.data(), base.size());
    std::memcpy(row.data() + head, value.data(), value.size());
    if (row[size - 1] == '/') row.pop_back();
    // The two replacements run one after the other: ".htm/l" becomes
    // ".html", which the second then finds. Both need a ".htm".
    // The first pass leaves the bytes before the first ".htm" as they were.
    const size_t first = findHtm(row.data(), 0, row.size());
    if (first == row.size()) return;
    // Most rows hold one ".htm" only: both replacements then look at the
    // bytes after it alone. Dropping a "/" cannot make another ".htm", as
    // what stands before it ends in "htm".
    if (findHtm(row.data(), first + 1, row.size()) == row.size()) {
        if (first + 5 <= row.size() && row[first + 4] == '/') row.erase(first + 4, 1);
        if (first + 6 <= row.size() && row[first + 4] == 'l' && row[first + 5] == '/') {
            row.erase(first + 5, 1);
        }
        return;
    }
    dropSlashAfter(row, ".htm", first);
    dropSlashAfter(row, ".html", first);
}

void AddLink(std::string_view document, size_t start, std::string_view base, RowSink& sink,
             LinkScratch& scratch) {
    if (start >= document.size()) return;
    size_t end = ReadQuotedValue(document, start);
    scratch.value.clear();
    appendDocumentText(scratch.value, document.substr(start, end - start));
    ResolveLink(scratch.value, base, scratch.row);
    sink.append(scratch.row);
}

void ScanPass(std::string_view document, LinkPattern pattern, std::string_view base,
              RowSink& sink) {
    std::vector<std::uint32_t> starts;
    FindMatches(document, pattern, 0, document.size(), starts);
    LinkScratch scratch;
    for (std::uint32_t start : starts) AddLink(document, start, base, sink, scratch);
}

namespace {

// One block buffer kept per thread: a fresh one for every document would
// cost the kernel more in fresh pages than the scan itself. Plain values,
// which live as long as their thread: a scanner that is itself thread_local
// may end after the holder below, whatever the order they were made in.
thread_local char* spare = nullptr;
thread_local bool threadEnding = false;

// Frees the spare block when the thread ends; from then on a scanner that
// ends frees its own.
struct SpareHolder {
    ~SpareHolder() {
        threadEnding = true;
        delete[] spare;
        spare = nullptr;
    }
};

std::unique_ptr<char[]> takeSpare() {
    thread_local SpareHolder holder;
    std::unique_ptr<char[]> block(spare);
    spare = nullptr;
    return block;
}

}  // namespace

BlockScanner::BlockScanner(std::string_view base) : base_(base), buffer_(takeSpare()) {
    if (!buffer_)
        buffer_ = std::make_unique_for_overwrite<char[]>(kCarry + BlockScanner::kBlockSize);
}

BlockScanner::~BlockScanner() {
    if (!threadEnding && spare == nullptr) spare = buffer_.release();
}

void BlockScanner::restart(std::string_view base) {
    base_.assign(base);
    passes_.clear();
    carry_ = 0;
    keepValues_ = false;
    watcher_ = nullptr;
}

void BlockScanner::addPass(LinkPattern pattern, RowSink& sink) {
    passes_.push_back(Pass{pattern, &sink, false, false, {}});
}

void BlockScanner::addRow(Pass& pass, std::string_view valueBytes) {
    if (!keepValues_ && IsAscii(valueBytes)) {
        // ASCII bytes are their own text: the row is made from the block.
        ResolveLink(valueBytes, base_, scratch_.row);
        pass.sink->append(scratch_.row);
        if (scratch_.row.capacity() > kKeptCapacity) std::string().swap(scratch_.row);
        return;
    }
    scratch_.value.clear();
    appendDocumentText(scratch_.value, valueBytes);
    emitRow(pass);
}

// A value that spanned blocks: its bytes are taken rather than copied, and
// the memory a long one needed is given back.
void BlockScanner::addOpenRow(Pass& pass) {
    takeDocumentText(scratch_.value, pass.openValue);
    if (pass.openValue.capacity() > kKeptCapacity) std::string().swap(pass.openValue);
    emitRow(pass);
}

void BlockScanner::emitRow(Pass& pass) {
    ResolveLink(scratch_.value, base_, scratch_.row);
    if (keepValues_) {
        pass.sink->appendLink(pass.pattern == LinkPattern::Href ? RowKind::Href : RowKind::Src,
                              scratch_.value, scratch_.row);
    } else {
        pass.sink->append(scratch_.row);
    }
    if (scratch_.value.capacity() > kKeptCapacity) std::string().swap(scratch_.value);
    if (scratch_.row.capacity() > kKeptCapacity) std::string().swap(scratch_.row);
}

// Carries an open value on into `block` (the new bytes only).
void BlockScanner::continueOpenValue(Pass& pass, std::string_view block) {
    if (block.empty()) return;
    std::size_t from = 0;
    if (pass.needsFirstByte) {
        pass.openValue.push_back(block[0]);  // the first byte is taken untested
        pass.needsFirstByte = false;
        from = 1;
    }
    // The search for the end starts at the value's second byte.
    std::string_view rest = block.substr(from);
    std::size_t quote = findQuote(rest.data(), rest.size());
    if (quote == rest.size()) {
        pass.openValue.append(rest);
        return;
    }
    pass.openValue.append(rest.substr(0, quote));
    pass.open = false;
    addOpenRow(pass);
}

void BlockScanner::commit(std::size_t size) {
    const std::size_t total = carry_ + size;
    std::string_view block(buffer_.get(), total);
    std::string_view fresh = block.substr(carry_);
    if (watcher_ != nullptr) watcher_->block(fresh);
    for (Pass& pass : passes_) {
        if (pass.open) continueOpenValue(pass, fresh);
        // An "=" in the carried bytes before the last one was looked at with
        // its following byte in the previous block.
        std::size_t from = carry_ == 0 ? 0 : carry_ - 1;
        starts_.clear();
        FindMatches(block, pass.pattern, from, total, starts_);
        for (std::uint32_t start : starts_) {
            if (start >= total) {
                pass.open = pass.needsFirstByte = true;
                continue;
            }
            std::size_t end = ReadQuotedValue(block, start);
            if (end < total) {
                addRow(pass, block.substr(start, end - start));
            } else {
                pass.open = true;
                pass.openValue.assign(block.substr(start));
            }
        }
    }
    // Keep the last bytes: a pattern may straddle the two blocks.
    std::size_t keep = std::min(kCarry, total);
    std::memmove(buffer_.get(), buffer_.get() + total - keep, keep);
    carry_ = keep;
}

void BlockScanner::finish() {
    for (Pass& pass : passes_) {
        if (pass.open && !pass.needsFirstByte) addOpenRow(pass);
        pass.open = pass.needsFirstByte = false;
        pass.openValue.clear();
    }
    carry_ = 0;
}

bool NormalizeAddress(std::string_view entry, DocumentAddresses& addresses, bool asGiven) {
    std::string s;
    if (!beginsWithHttp(entry)) s = "http://";
    appendDocumentText(s, entry);
    // The text ends in the same ASCII bytes as the entry.
    std::string_view tail = entry.size() >= 3 ? entry.substr(entry.size() - 3) : std::string_view();
    if (!asGiven && tail != "htm" && tail != "tml" && s.back() != '/') s.push_back('/');
    addresses.documentAddress = s;
    size_t slash = s.rfind('/');
    if (slash == std::string::npos) return false;
    addresses.baseAddress = s.substr(0, slash);
    return true;
}

}  // namespace vlmk
