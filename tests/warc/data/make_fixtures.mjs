// Writes the warcio fixtures of the WARC reader's tests, and warcio's own
// answers about them, into this folder:
//
//   warcio.warc.gz     WARC/1.1, one gzip member per record
//   warcio.warc        WARC/1.0, uncompressed
//   NAME.index.jsonl   `warcio index NAME -f offset warc-type warc-target-uri`
//   documents.json     the documents each file holds: target URI, HTTP
//                      Content-Type and body, in record order
//
// Run with `npm ci && npm run fixtures` (the tests need neither: what this
// writes is kept in the tree).
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { WARCRecord, WARCSerializer } from "warcio";

const encoder = new TextEncoder();
const date = "2024-05-01T12:00:00Z";
let serial = 0;

function page(name) {
  let text = `<!DOCTYPE html><html><head><title>${name}</title></head><body>\n`;
  for (let i = 0; i < 30; ++i) text += `<p><a href="/${name}/${(i * 7919) % 1000}.html">link ${i}</a></p>\n`;
  return text + "</body></html>\n";
}

function chunked(text) {
  let out = "";
  for (let at = 0; at < text.length; at += 50) {
    const chunk = text.slice(at, at + 50);
    out += chunk.length.toString(16) + "\r\n" + chunk + "\r\n";
  }
  return out + "0\r\n\r\n";
}

async function* bytes(text) {
  yield encoder.encode(text);
}

// The records of both files, and the documents among them.
function records(warcVersion) {
  const base = "http://127.0.0.1:8000/";
  const list = [];
  const documents = [];
  const add = (options, body, document) => {
    list.push({ options: { warcVersion, date, ...options }, body });
    if (document) documents.push(document);
  };
  const respond = (path, statusline, httpHeaders, body, document) => {
    add({ url: base + path, type: "request", httpHeaders: { Host: "127.0.0.1:8000" },
          statusline: `GET /${path} HTTP/1.1` }, "");
    add({ url: base + path, type: "response", statusline, httpHeaders }, body,
        document && { uri: base + path, contentType: httpHeaders["Content-Type"] ?? "", body: document });
  };
  respond("index.html", "HTTP/1.1 200 OK", { "Content-Type": "text/html; charset=utf-8" },
          page("index"), page("index"));
  respond("logo.png", "HTTP/1.1 200 OK", { "Content-Type": "image/png" }, "\x89PNG\r\n");
  respond("gone.html", "HTTP/1.1 404 Not Found", { "Content-Type": "text/html" }, page("gone"));
  respond("chunked.html", "HTTP/1.1 200 OK",
          { "Content-Type": "text/html", "Transfer-Encoding": "chunked" },
          chunked(page("chunked")), page("chunked"));
  respond("page.xhtml", "HTTP/1.1 200 OK", { "Content-Type": "application/xhtml+xml" },
          page("xhtml"), page("xhtml"));
  add({ url: base + "index.html", type: "revisit", statusline: "HTTP/1.1 200 OK",
        httpHeaders: { "Content-Type": "text/html" },
        warcHeaders: { "WARC-Profile": "http://netpreserve.org/warc/1.0/revisit/identical-payload-digest" } },
      "");
  add({ url: "file:///site/notes.html", type: "resource",
        warcHeaders: { "Content-Type": "text/html" } }, page("notes"),
      { uri: "file:///site/notes.html", contentType: "text/html", body: page("notes") });
  add({ url: base + "index.html", type: "metadata",
        warcHeaders: { "Content-Type": "application/warc-fields" } }, "via: hand\r\n");
  respond("last.html", "HTTP/1.0 200 OK", {}, page("last"), page("last"));
  return { list, documents };
}

async function write(name, warcVersion, gzip) {
  const { list, documents } = records(warcVersion);
  const info = await WARCRecord.createWARCInfo(
    { filename: name, warcVersion, date,
      warcHeaders: { "WARC-Record-ID": "<urn:uuid:00000000-0000-4000-8000-000000000000>" } },
    { software: "warcio.js" });
  const parts = [await WARCSerializer.serialize(info, { gzip })];
  for (const { options, body } of list) {
    const id = `<urn:uuid:00000000-0000-4000-8000-${String(++serial).padStart(12, "0")}>`;
    options.warcHeaders = { "WARC-Record-ID": id, ...(options.warcHeaders ?? {}) };
    const record = await WARCRecord.create(options, bytes(body));
    parts.push(await WARCSerializer.serialize(record, { gzip }));
  }
  writeFileSync(name, Buffer.concat(parts.map((part) => Buffer.from(part))));
  const index = execFileSync(process.execPath,
                             ["node_modules/warcio/dist/cli.js", "index", name, "-f", "offset",
                              "warc-type", "warc-target-uri"]);
  writeFileSync(name + ".index.jsonl", index);
  return documents;
}

const documents = await write("warcio.warc.gz", "WARC/1.1", true);
await write("warcio.warc", "WARC/1.0", false);
writeFileSync("documents.json", JSON.stringify(documents, null, 1) + "\n");
