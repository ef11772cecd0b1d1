#include "html/byte_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace vlmk::html::detail {
namespace {

// Each search beside the plain loop it stands for, over every start offset
// and length of a buffer whose bytes around the range hold the bytes looked
// for (so a search that reads outside [p, end) finds them and fails).
struct Text {
    std::string bytes;
    // The range [from, to) of `bytes`, every byte `fill` but those at `marks`.
    Text(std::size_t size, char fill, const std::string& around) : bytes(size + 64, fill) {
        for (std::size_t i = 0; i < 32; ++i) {
            bytes[i] = around[i % around.size()];
            bytes[size + 32 + i] = around[i % around.size()];
        }
    }
    char* begin() { return bytes.data() + 32; }
};

const char* plainFind(const char* p, const char* end, const std::string& any) {
    for (; p < end; ++p) {
        if (any.find(*p) != std::string::npos) return p;
    }
    return end;
}

TEST(ByteSearch, FindsAsThePlainLoopDoes) {
    for (std::size_t size = 0; size <= 70; ++size) {
        for (std::size_t mark = 0; mark <= size; ++mark) {
            Text text(size, 'x', std::string("<&\r\"\0\n", 6));
            char* p = text.begin();
            // One byte of each kind at `mark` and after it, when there is room.
            for (std::size_t i = mark, k = 0; i < size && k < 4; i += 3, ++k) p[i] = "&<\r\""[k];
            for (std::size_t from = 0; from <= size; ++from) {
                const char* b = p + from;
                const char* e = p + size;
                ASSERT_EQ(FindByte(b, e, '<'), plainFind(b, e, "<")) << size << " " << from;
                ASSERT_EQ(FindAnyOf(b, e, '"', '&', '\r', '\0'),
                          plainFind(b, e, std::string("\"&\r\0", 4)))
                    << size << " " << from;
                // Without and with bytes before the range that may be read.
                for (const char* readable : {b, static_cast<const char*>(text.bytes.data())}) {
                    bool carriageReturn = false;
                    ASSERT_EQ(CountLineFeeds(b, e, carriageReturn, readable),
                              static_cast<std::size_t>(std::count(b, e, '\n')))
                        << size << " " << from;
                    ASSERT_EQ(carriageReturn, std::count(b, e, '\r') > 0) << size << " " << from;
                }
            }
        }
    }
}

TEST(ByteSearch, FindsTheEndOfANameAsThePlainLoopDoes) {
    auto plain = [](const char* p, const char* end, bool attribute, bool& capitals) {
        capitals = false;
        for (; p < end; ++p) {
            if (std::string_view(" \t\n\f\r\0/>", 8).find(*p) != std::string_view::npos ||
                (attribute && *p == '=')) {
                break;
            }
            capitals = capitals || (*p >= 'A' && *p <= 'Z');
        }
        return p;
    };
    // Bytes that end a name, bytes that do not (controls, letters either
    // side of the capitals, bytes above 0x7F).
    const std::string stops("\t\n\f\r \0/>=", 10);
    const std::string others("\x01\x0b\x1f@[`{aZzA\x80\xc1\xff-\"'<", 19);
    for (std::size_t size = 0; size <= 40; ++size) {
        for (char stop : stops) {
            for (std::size_t at = 0; at <= size; ++at) {
                // A name of `others` with the stop at `at`, stops all around.
                Text text(size, 'x', stops);
                char* p = text.begin();
                for (std::size_t i = 0; i < size; ++i) p[i] = others[(i * 7 + at) % others.size()];
                if (at < size) p[at] = stop;
                for (bool attribute : {true, false}) {
                    bool capitals = false;
                    bool expected = false;
                    const char* end = p + size;
                    ASSERT_EQ(FindNameEnd(p, end, attribute, capitals),
                              plain(p, end, attribute, expected))
                        << size << " " << at << " " << int{stop};
                    ASSERT_EQ(capitals, expected) << size << " " << at << " " << int{stop};
                }
            }
        }
    }
}

TEST(ByteSearch, CountsPastTheByteCountersLimit) {
    // More rounds than the byte counters hold, every byte counted.
    std::string text(64 * 100 + 16 * 3 + 7, '\n');
    bool carriageReturn = true;
    EXPECT_EQ(CountLineFeeds(text.data(), text.data() + text.size(), carriageReturn, text.data()),
              text.size());
    EXPECT_FALSE(carriageReturn);
    text[64 * 70 + 5] = '\r';
    EXPECT_EQ(
        CountLineFeeds(text.data() + 3, text.data() + text.size(), carriageReturn, text.data()),
        text.size() - 4);
    EXPECT_TRUE(carriageReturn);
}

TEST(ByteSearch, FindsAByteBeforeALetterInEitherCase) {
    const struct {
        const char* name;
        std::string text;
        std::size_t at;  // npos: none
    } cases[] = {
        {"lower", "xx<base", 2},
        {"upper", "<<BASE", 1},
        {"not the letter", "<a <c <", std::string::npos},
        {"letter past the end", "abc<", std::string::npos},
        {"not its other bits", "<\x02<B", 2},
    };
    for (const auto& c : cases) {
        for (std::size_t pad = 0; pad < 40; ++pad) {
            const std::string text = std::string(pad, ' ') + c.text;
            const char* end = text.data() + text.size();
            const char* found = FindByteBeforeLetter(text.data(), end, '<', 'b');
            const std::size_t at = found == end ? std::string::npos : found - text.data() - pad;
            ASSERT_EQ(at, c.at) << c.name << " after " << pad;
        }
    }
    // The letter must stand before the end of the range, even when the
    // buffer goes on.
    const std::string holder = std::string(40, '<') + "b";
    for (std::size_t size = 0; size <= 40; ++size) {
        const char* end = holder.data() + size;
        ASSERT_EQ(FindByteBeforeLetter(holder.data(), end, '<', 'b'), end) << size;
    }
}

}  // namespace
}  // namespace vlmk::html::detail
