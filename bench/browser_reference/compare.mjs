// Loads pages in a headless Chromium and in vellumark-cli (browser rules,
// JSON rows) from one loopback server, and prints every link on which the two
// disagree. See README.md: run it through run.sh, which gives both a private
// network.
//
//   node compare.mjs [--cli ../../build/vellumark-cli] [--only pages,long,docs,random]
//                    [--random 300] [--seed 1] [--port 8000] [--show 20]
//                    [--page NAME] [--browser-only] [--record] [--keep-random 60]
//                    [--probe ../../build/links_probe]
//
// --probe compares the library alone (html::CollectDocumentLinks, through
// the links_probe executable) instead of the tool.
// --browser-only lists the browser's answers without running the tool.
// --record rewrites tests/html/data/browser_answers.json with the browser's
// answers on every page of pages/ and the first --keep-random random pages.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { spawn, spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { longPages } from './long_pages.mjs';
import { randomPages } from './random_pages.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const pagesDir = path.join(here, 'pages');
const docsDir = '/usr/share/doc/python3.11/html';
const answersFile = path.resolve(here, '../../tests/html/data/browser_answers.json');

function option(name, fallback) {
    const at = process.argv.indexOf(name);
    return at < 0 ? fallback : process.argv[at + 1];
}
const cli = option('--cli', path.resolve(here, '../../build/vellumark-cli'));
const probe = option('--probe', null);
const only = option('--only', 'pages,long,docs,random').split(',');
const randomCount = Number(option('--random', '300'));
const seed = Number(option('--seed', '1'));
const port = Number(option('--port', '8000'));
const show = Number(option('--show', '20'));
const onePage = option('--page', null);
const keepRandom = Number(option('--keep-random', '60'));
const record = process.argv.includes('--record');
const browserOnly = process.argv.includes('--browser-only') || !fs.existsSync(probe ?? cli);

// The attributes collected: the tool's --href and --src, and two more through
// --attr. srcset and imagesrcset are left out: no browser interface lists
// their candidates.
const attributes = ['href', 'src', 'poster', 'xlink:href'];
const origin = `http://127.0.0.1:${port}`;

// Disagreements known on pages of pages/, with their reason: each is
// printed apart; such a page is not recorded.
const known = new Map([
    ['enc-iso-2022-jp-header.html', {
        reason: 'an ISO-2022-JP query: the browser encodes the query whole, switching to JIS X 0208 ' +
            'once for a run of characters; the URL parser hands the encoding one character at a ' +
            'time, each in its own escape sequences (both decode to the same text)',
        // The same value, escape sequences in both queries.
        matches: (theirs, mine) => theirs !== null && mine !== null && theirs[2] === mine[2] &&
            /%1B/.test(theirs[3] ?? '') && /%1B/.test(mine[3] ?? ''),
    }],
    ['foreign-end-tags.html', {
        reason: 'an end tag in SVG or MathML that names none of its open elements, with no ' +
            'integration point between: the tokenizer closes the whole <svg> or <math>, as if an ' +
            'HTML element of that name held it; the browser ignores the tag where a special HTML ' +
            'element (<body>, <div>...) comes first, and the links after it stay in foreign content',
        matches: () => true,
    }],
]);

// The documents: [name, address path, content type, body bytes]. A page of
// pages/ is served with the headers of its side file NAME.headers, if any
// ("Content-Type: text/html; charset=Shift_JIS"), else as text/html.
function hostilePages() {
    return fs.readdirSync(pagesDir)
        .filter((name) => /\.html$/.test(name))
        .sort()
        .map((name) => {
            const headers = path.join(pagesDir, `${name}.headers`);
            let contentType = 'text/html';
            if (fs.existsSync(headers)) {
                for (const line of fs.readFileSync(headers, 'utf8').split('\n')) {
                    const colon = line.indexOf(':');
                    if (colon > 0 && line.slice(0, colon).trim().toLowerCase() === 'content-type') {
                        contentType = line.slice(colon + 1).trim();
                    }
                }
            }
            return [name, `/pages/${name}`, contentType, fs.readFileSync(path.join(pagesDir, name))];
        });
}

function docPages() {
    const found = [];
    const walk = (dir) => {
        for (const entry of fs.readdirSync(dir, { withFileTypes: true })
            .sort((a, b) => (a.name < b.name ? -1 : 1))) {
            const full = path.join(dir, entry.name);
            if (entry.isDirectory()) walk(full);
            else if (entry.isFile() && entry.name.endsWith('.html')) found.push(full);
        }
    };
    if (!fs.existsSync(docsDir)) {
        console.log(`${docsDir} is missing: apt-get install python3.11-doc`);
        return [];
    }
    walk(docsDir);
    return found.map((file) => {
        const name = path.relative(docsDir, file);
        return [name, `/doc/${name}`, 'text/html', fs.readFileSync(file)];
    });
}

const documents = [];
if (only.includes('pages')) documents.push(...hostilePages());
if (only.includes('long')) {
    documents.push(...longPages().map(([name, contentType, body]) => [name, `/long/${name}`, contentType, body]));
}
if (only.includes('docs')) documents.push(...docPages());
const random = only.includes('random') || record ? randomPages(randomCount, seed) : [];
if (only.includes('random') || record) {
    random.forEach(([contentType, body], i) =>
        documents.push([`random ${seed}/${i}`, `/random/${i}`, contentType, body]));
}
// A few pages once more through a redirect: the document's address is the
// one it finally came from.
if (only.includes('pages')) {
    for (const name of ['base-relative.html', 'quoting.html', 'enc-windows-1252-header.html']) {
        const found = documents.find(([page]) => page === name);
        if (found) documents.push([`${name} through a redirect`, `/redirect/sub/${name}`, found[2], found[3]]);
    }
}
const selected = onePage === null ? documents : documents.filter(([name]) => name === onePage);

// Every document under its address; anything else (images, scripts, style
// sheets the pages name) is not found. No script of a page runs, so that the
// tree is the parser's alone; the scripting flag stays on (<noscript> holds
// text, as in a browser).
const byPath = new Map(documents.map(([, where, contentType, body]) => [where, [contentType, body]]));
const server = http.createServer((request, response) => {
    let found;
    try {
        found = byPath.get(decodeURIComponent(new URL(request.url, origin).pathname));
    } catch {
        // A page's image with a stray percent sign in its path.
    }
    response.setHeader('content-security-policy', "script-src 'none'; object-src 'none'");
    response.setHeader('x-dns-prefetch-control', 'off');
    if (request.url.startsWith('/redirect/sub/')) {
        response.statusCode = 302;
        response.setHeader('location', `/pages/${request.url.slice('/redirect/sub/'.length)}`);
        response.end();
        return;
    }
    if (found === undefined) {
        response.statusCode = 404;
        response.end();
        return;
    }
    response.setHeader('content-type', found[0]);
    response.end(found[1]);
});
await new Promise((ready) => server.listen(port, '127.0.0.1', ready));

// Runs in the page: every element in document order, the contents of a
// template and an open shadow root at their place; for each collected
// attribute its value and the URL the document resolves it to. An anchor
// gives back the value itself where it does not resolve, which is then no
// absolute address (a base that is no address leaves document.baseURI
// about:blank, so that the anchor alone tells).
function collect(names) {
    const rows = [];
    const anchor = document.createElement('a');
    const absolute = (value) => {
        try {
            new URL(value);
            return true;
        } catch {
            return false;
        }
    };
    const link = (element, name, value) => {
        if (element.localName === 'base' && element.namespaceURI === 'http://www.w3.org/1999/xhtml' &&
            name === 'href') {
            try {
                return new URL(value, document.URL).href;
            } catch {
                return null;
            }
        }
        anchor.setAttribute('href', value);
        return absolute(anchor.href) ? anchor.href : null;
    };
    const walk = (parent) => {
        for (const element of parent.children) {
            for (const attribute of element.attributes) {
                if (names.includes(attribute.name)) {
                    rows.push([attribute.name, element.localName, attribute.value,
                        link(element, attribute.name, attribute.value)]);
                }
            }
            if (element.shadowRoot) walk(element.shadowRoot);
            if (element.localName === 'template' && element.content) walk(element.content);
            walk(element);
        }
    };
    walk(document);
    return rows;
}

async function browserAnswers(list) {
    const browser = await puppeteer.launch({
        executablePath: '/usr/bin/chromium',
        headless: true,
        args: ['--no-sandbox', '--no-first-run', '--disable-gpu', '--disable-background-networking',
            '--dns-prefetch-disable'],
    });
    const answers = new Array(list.length);
    try {
        let next = 0;
        const worker = async () => {
            const page = await browser.newPage();
            // Only the page itself is fetched, from the harness's server:
            // no image, style sheet or frame.
            await page.setRequestInterception(true);
            page.on('request', (request) => {
                if (request.url().startsWith(`${origin}/`) && request.isNavigationRequest() &&
                    request.frame() === page.mainFrame()) {
                    request.continue();
                } else {
                    request.abort();
                }
            });
            page.setDefaultNavigationTimeout(300000);
            while (next < list.length) {
                const i = next++;
                await page.goto(origin + encodeURI(list[i][1]), { waitUntil: 'domcontentloaded' });
                answers[i] = await page.evaluate(collect, attributes);
            }
            await page.close();
        };
        await Promise.all([worker(), worker()]);
    } finally {
        await browser.close();
    }
    return answers;
}

// The tool's rows of each document, from one run over all of them (while
// this process's server answers it). A document's rows follow its own (kind
// "document"), or its error; the documents come in the order given.
async function toolAnswers(list) {
    const args = ['--json', '--href', '--src'];
    for (const name of attributes.slice(2)) args.push('--attr', name);
    const child = spawn(cli, [...args, ...list.map(([, where]) => origin + encodeURI(where))]);
    const out = [];
    const errors = [];
    child.stdout.on('data', (chunk) => out.push(chunk));
    child.stderr.on('data', (chunk) => errors.push(chunk));
    const status = await new Promise((done) => child.on('close', done));
    if (status !== 0 && status !== 1) {
        throw new Error(`${cli} failed (${status}): ${Buffer.concat(errors)}`);
    }
    const documents = [];
    for (const line of Buffer.concat(out).toString('utf8').split('\n')) {
        if (line === '') continue;
        const row = JSON.parse(line);
        if (row.status !== undefined) {
            documents.push([['error', row.status, `${row.reason}: ${row.error}`, null]]);
        } else if (row.kind === 'document') {
            documents.push([]);
        } else {
            documents.at(-1).push([row.kind, row.tag, row.value, row.link]);
        }
    }
    if (documents.length !== list.length) {
        throw new Error(`${list.length} documents asked for, ${documents.length} in the tool's rows`);
    }
    return documents;
}

// The library's rows of each document.
function probeAnswers(list) {
    // The address a redirect ends at.
    const final = (where) => where.replace(/^\/redirect\/sub\//, '/pages/');
    const input = list.map(([, where, contentType, body]) =>
        ({ address: origin + encodeURI(final(where)), contentType, hex: body.toString('hex'), attributes }));
    const run = spawnSync(probe, [], { input: JSON.stringify(input), maxBuffer: 1 << 30 });
    if (run.status !== 0) throw new Error(`${probe} failed: ${run.stderr}`);
    return JSON.parse(run.stdout.toString('utf8'));
}

const same = (a, b) => a[0] === b[0] && a[1] === b[1] && a[2] === b[2] && a[3] === b[3];

// The rows of `theirs` and `ours` that differ, as [index in theirs, theirs'
// row or null, index in ours, our row or null], the longest common run
// matched between them.
function differences(theirs, ours) {
    let start = 0;
    while (start < theirs.length && start < ours.length && same(theirs[start], ours[start])) ++start;
    let endT = theirs.length;
    let endO = ours.length;
    while (endT > start && endO > start && same(theirs[endT - 1], ours[endO - 1])) {
        --endT;
        --endO;
    }
    const n = endT - start;
    const m = endO - start;
    const out = [];
    if (n * m > 4e6) {
        for (let k = 0; k < Math.max(n, m); ++k) {
            out.push([start + k, k < n ? theirs[start + k] : null, start + k, k < m ? ours[start + k] : null]);
        }
        return out;
    }
    // Longest common subsequence of the middle parts.
    const table = Array.from({ length: n + 1 }, () => new Uint32Array(m + 1));
    for (let i = n - 1; i >= 0; --i) {
        for (let j = m - 1; j >= 0; --j) {
            table[i][j] = same(theirs[start + i], ours[start + j])
                ? table[i + 1][j + 1] + 1 : Math.max(table[i + 1][j], table[i][j + 1]);
        }
    }
    let i = 0;
    let j = 0;
    let gone = [];
    let added = [];
    const flush = () => {
        for (let k = 0; k < Math.max(gone.length, added.length); ++k) {
            out.push([k < gone.length ? gone[k] : start + i, k < gone.length ? theirs[gone[k]] : null,
                k < added.length ? added[k] : start + j, k < added.length ? ours[added[k]] : null]);
        }
        gone = [];
        added = [];
    };
    while (i < n || j < m) {
        if (i < n && j < m && same(theirs[start + i], ours[start + j])) {
            flush();
            ++i;
            ++j;
        } else if (j < m && (i === n || table[i][j + 1] >= table[i + 1][j])) {
            added.push(start + j++);
        } else {
            gone.push(start + i++);
        }
    }
    flush();
    return out;
}

const shown = (row) => (row === null ? 'nothing'
    : `${row[0]} <${row[1]}> ${JSON.stringify(row[2])} -> ${row[3] === null ? 'null' : JSON.stringify(row[3])}`);

try {
    const browser = await browserAnswers(selected);
    const links = browser.reduce((sum, rows) => sum + rows.length, 0);
    if (browserOnly) {
        selected.forEach(([name], i) => {
            console.log(`${name}`);
            for (const row of browser[i]) console.log(`  ${shown(row)}`);
        });
        console.log(`${selected.length} pages, ${links} links (the browser's answers alone)`);
    } else {
        const ours = probe === null ? await toolAnswers(selected) : probeAnswers(selected);
        let disagreements = 0;
        let knownDisagreements = 0;
        let pagesWith = 0;
        let printed = 0;
        selected.forEach(([name], i) => {
            let rows = differences(browser[i], ours[i]);
            const expected = known.get(name);
            if (expected !== undefined) {
                const before = rows.length;
                rows = rows.filter(([, theirs, , mine]) => !expected.matches(theirs, mine));
                if (before > rows.length) {
                    knownDisagreements += before - rows.length;
                    console.log(`${name}: ${before - rows.length} known (${expected.reason})`);
                }
            }
            if (rows.length === 0) return;
            ++pagesWith;
            disagreements += rows.length;
            for (const [at, theirs, atOurs, mine] of rows) {
                if (printed++ >= show) continue;
                console.log(`${name} #${at}${atOurs === at ? '' : ` (tool #${atOurs})`}\n` +
                    `  browser ${shown(theirs)}\n  tool    ${shown(mine)}`);
            }
        });
        if (printed > show) console.log(`... and ${printed - show} more`);
        console.log(`${selected.length} pages, ${links} links: ${disagreements} disagreements ` +
            `on ${pagesWith} pages, ${knownDisagreements} known`);
        process.exitCode = disagreements === 0 ? 0 : 1;
    }
    if (record) {
        const kept = new Set(documents.filter(([name]) => name.startsWith('random ')).slice(0, keepRandom)
            .map(([name]) => name));
        const cases = [];
        selected.forEach(([name, where, contentType, body], i) => {
            if ((!where.startsWith('/pages/') || known.has(name)) && !kept.has(name)) return;
            const text = body.toString('utf8');
            const entry = { name, address: origin + encodeURI(where), contentType, attributes };
            if (Buffer.from(text, 'utf8').equals(body)) entry.html = text;
            else entry.hex = body.toString('hex');
            entry.links = browser[i];
            cases.push(entry);
        });
        fs.mkdirSync(path.dirname(answersFile), { recursive: true });
        fs.writeFileSync(answersFile, '[\n' + cases.map((entry) => JSON.stringify(entry)).join(',\n') + '\n]\n');
        console.log(`recorded ${cases.length} pages, ` +
            `${cases.reduce((sum, entry) => sum + entry.links.length, 0)} links in ${answersFile}`);
    }
} finally {
    server.close();
}
