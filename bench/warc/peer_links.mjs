// The peer a user would otherwise write: warcio (npm) reading the records of
// a WARC file, and the links of each HTML response taken out with a regular
// expression and resolved against its target URI. Prints how many links.
//
// Usage: node peer_links.mjs FILE.warc.gz, from a folder whose node_modules
// holds warcio (peer_bench.sh copies it there).
import { createReadStream } from "node:fs";
import { WARCParser } from "warcio";

const link = /\b(?:href|src)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>"']+))/gi;

let links = 0;
const parser = new WARCParser(createReadStream(process.argv[2]));
for await (const record of parser) {
  const http = record.httpHeaders;
  if (record.warcType !== "response" || !http) continue;
  const type = http.headers.get("content-type") || "";
  if (http.statusCode < 200 || http.statusCode > 299 || !/^\s*(text\/html|application\/xhtml\+xml)/i.test(type)) {
    await record.skipFully();
    continue;
  }
  const base = record.warcTargetURI;
  const text = await record.contentText();
  for (const match of text.matchAll(link)) {
    try {
      new URL(match[1] ?? match[2] ?? match[3], base);
      ++links;
    } catch {
      // not a URL
    }
  }
}
console.log(links);
