// Whole pages whose links a headless browser listed (recorded by
// bench/browser_reference --record): hostile pages of every kind and random
// ones, each with its address, its Content-Type and, for every element in
// document order, each collected attribute's value and the URL the browser
// resolves it to. The browser rules must give the same rows, whether the
// page comes in one block or in small ones.
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "html/document_links.h"

namespace vlmk::html {
namespace {

struct Page {
    std::string name;
    std::string address;
    std::string contentType;
    std::vector<std::string> attributes;
    std::string bytes;
    // kind, tag, value, URL (or "null"), one row a link.
    std::vector<std::string> links;
};

std::string row(std::string_view kind, std::string_view tag, std::string_view value,
                std::optional<std::string_view> url) {
    std::string text;
    text.append(kind).append(" <").append(tag).append("> ");
    text.append(nlohmann::json(std::string(value)).dump()).append(" -> ");
    text.append(url ? nlohmann::json(std::string(*url)).dump() : "null");
    return text;
}

std::string fromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

std::vector<Page> recordedPages() {
    std::ifstream in(std::string(VLMK_SOURCE_DIR) + "/tests/html/data/browser_answers.json");
    std::vector<Page> pages;
    for (const auto& entry : nlohmann::json::parse(in)) {
        Page page{entry.at("name"),
                  entry.at("address"),
                  entry.at("contentType"),
                  entry.at("attributes"),
                  {},
                  {}};
        page.bytes =
            entry.contains("hex") ? fromHex(entry.at("hex")) : entry.at("html").get<std::string>();
        for (const auto& link : entry.at("links")) {
            const std::optional<std::string> url =
                link.at(3).is_null() ? std::nullopt : std::optional<std::string>(link.at(3));
            page.links.push_back(row(link.at(0).get<std::string>(), link.at(1).get<std::string>(),
                                     link.at(2).get<std::string>(), url));
        }
        pages.push_back(std::move(page));
    }
    return pages;
}

std::vector<std::string> rows(const std::vector<ResolvedLink>& links) {
    std::vector<std::string> out;
    for (const ResolvedLink& link : links)
        out.push_back(row(link.kind, link.tag, link.value, link.url));
    return out;
}

struct Rows : ResolvedLinkSink {
    void link(const Link& link, std::optional<std::string_view> url) override {
        rows.push_back(row(link.kind, link.tag, link.value, url));
    }
    std::vector<std::string> rows;
};

// The page read as the engine reads a download, in blocks of `size` bytes,
// again from its start whenever the reader asks.
std::vector<std::string> inBlocks(const Page& page, std::size_t size) {
    Rows out;
    DocumentLinks links(out, page.attributes);
    links.begin(page.address, page.contentType);
    for (int reads = 0; reads < 3; ++reads) {
        bool again = false;
        for (std::size_t at = 0; !again && at < page.bytes.size(); at += size) {
            again = !links.feed(std::string_view(page.bytes).substr(at, size));
        }
        if (!again && links.finish()) return out.rows;
        out.rows.clear();
    }
    ADD_FAILURE() << page.name << ": read more than three times";
    return out.rows;
}

// Empty when `rows` are the browser's, else the first link that differs.
std::string firstDifference(const std::vector<std::string>& rows,
                            const std::vector<std::string>& browser) {
    for (std::size_t i = 0; i < rows.size() || i < browser.size(); ++i) {
        const std::string ours = i < rows.size() ? rows[i] : "nothing";
        const std::string theirs = i < browser.size() ? browser[i] : "nothing";
        if (ours != theirs)
            return "link " + std::to_string(i) + ": " + ours + "; the browser: " + theirs;
    }
    return {};
}

TEST(BrowserAnswers, EveryRecordedPageGivesTheBrowsersLinks) {
    const std::vector<Page> pages = recordedPages();
    ASSERT_FALSE(pages.empty());
    for (const Page& page : pages) {
        SCOPED_TRACE(page.name + " at " + page.address);
        EXPECT_EQ(firstDifference(rows(CollectDocumentLinks(page.bytes, page.address,
                                                            page.contentType, page.attributes)),
                                  page.links),
                  "");
        EXPECT_EQ(firstDifference(inBlocks(page, 5), page.links), "");
    }
}

}  // namespace
}  // namespace vlmk::html
