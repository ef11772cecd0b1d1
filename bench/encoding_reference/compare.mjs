// Compares the document encodings (src/html/encoding.h, decoder.h, through
// the encoding_probe executable) with a headless Chromium, and prints every
// disagreement. See README.md: run it through run.sh, which gives it a
// private network.
//
//   node compare.mjs --probe ../../build/encoding_probe [--random 3000] [--seed 1]
//                    [--only labels,decode,detect,query] [--show 12]
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { decodeCases, detectCases, labelCandidates, queryCases } from './cases.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

function option(name, fallback) {
    const at = process.argv.indexOf(name);
    return at < 0 ? fallback : process.argv[at + 1];
}
const probe = option('--probe', path.resolve(here, '../../build/encoding_probe'));
const randomCount = Number(option('--random', '3000'));
const seed = Number(option('--seed', '1'));
const only = option('--only', 'labels,decode,detect,query').split(',');
const show = Number(option('--show', '12'));

const ourLabels = [...fs.readFileSync(path.resolve(here, '../../src/html/encoding.cpp'), 'utf8')
    .matchAll(/\{"([^"]+)", Encoding::\w+\}/g)].map((m) => m[1]);

function probeAnswers(requests) {
    const run = spawnSync(probe, [], { input: JSON.stringify(requests), maxBuffer: 1 << 30 });
    if (run.status !== 0) throw new Error(`${probe} failed: ${run.stderr}`);
    return JSON.parse(run.stdout.toString('utf8'));
}

// The pages the browser loads: /page/N is detect case N, /charset/LABEL an
// empty page of that charset.
const detect = detectCases();
const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    if (url.pathname.startsWith('/page/')) {
        const [, contentType, body] = detect[Number(url.pathname.slice(6))];
        response.setHeader('content-type', contentType ?? 'text/html');
        response.end(body);
    } else if (url.pathname === '/charset') {
        response.setHeader('content-type', `text/html; charset="${url.searchParams.get('label')}"`);
        response.end('<!doctype html><title>reference</title>');
    } else {
        response.statusCode = 404;
        response.end();
    }
});
await new Promise((ready) => server.listen(0, '127.0.0.1', ready));
const origin = `http://127.0.0.1:${server.address().port}`;
const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--no-first-run', '--disable-gpu'],
});

let total = 0;
let disagreements = 0;
function report(kind, rows) {
    // rows: [description, browser, ours]
    const bad = rows.filter(([, b, o]) => b !== o);
    total += rows.length;
    disagreements += bad.length;
    console.log(`${kind}: ${rows.length} cases, ${bad.length} disagreements`);
    for (const [what, b, o] of bad.slice(0, show)) {
        console.log(`  ${what}\n    browser ${JSON.stringify(b)}\n    ours    ${JSON.stringify(o)}`);
    }
    if (bad.length > show) console.log(`  ... and ${bad.length - show} more`);
}

try {
    const page = await browser.newPage();
    await page.goto(`${origin}/charset?label=utf-8`);

    if (only.includes('labels')) {
        const candidates = labelCandidates(ourLabels);
        const decoderNames = await page.evaluate((labels) => labels.map((label) => {
            try {
                return new TextDecoder(label).encoding;
            } catch {
                return null;
            }
        }), candidates);
        // TextDecoder refuses the replacement encoding's labels: a page of
        // that charset (the label without the white space around it, which
        // both ignore) tells them apart from no label at all.
        const names = [];
        for (let i = 0; i < candidates.length; ++i) {
            let name = decoderNames[i];
            const trimmed = candidates[i].replace(/^[ \t\n\f\r]+|[ \t\n\f\r]+$/g, '');
            if (name === null && /^[\x21-\x7e]+$/.test(trimmed) && !trimmed.includes('"')) {
                await page.goto(`${origin}/charset?label=${encodeURIComponent(trimmed)}`);
                const set = await page.evaluate(() => document.characterSet);
                if (set === 'replacement') name = 'replacement';
            }
            names.push(name === null ? null : name.toLowerCase());
        }
        const ours = probeAnswers(candidates.map((label) => ({ label })));
        report('labels', candidates.map((label, i) =>
            [`label ${JSON.stringify(label)}`, names[i], ours[i] === null ? null : ours[i].toLowerCase()]));
    }

    if (only.includes('decode')) {
        const cases = decodeCases(randomCount, seed);
        const answers = [];
        await page.goto(`${origin}/charset?label=utf-8`);
        for (let i = 0; i < cases.length; i += 20000) {
            answers.push(...await page.evaluate((part) => part.map(([label, hex]) => {
                const bytes = new Uint8Array(hex.length / 2);
                for (let k = 0; k < bytes.length; ++k) bytes[k] = parseInt(hex.substr(2 * k, 2), 16);
                const text = new TextDecoder(label, { ignoreBOM: true }).decode(bytes);
                return Array.from(text, (c) => c.codePointAt(0).toString(16)).join(' ');
            }), cases.slice(i, i + 20000)));
        }
        const ours = probeAnswers(cases.map(([label, hex, blocks]) => ({ decode: label, hex, blocks })));
        report('decode', cases.map(([label, hex, blocks], i) =>
            [`${label} ${hex}` + (blocks.length ? ` in blocks ${blocks.join(',')}` : ''), answers[i], ours[i]]));
    }

    if (only.includes('detect')) {
        const answers = [];
        for (let i = 0; i < detect.length; ++i) {
            await page.goto(`${origin}/page/${i}`);
            answers.push(await page.evaluate(() => document.characterSet));
        }
        const ours = probeAnswers(detect.map(([, contentType, body]) =>
            ({ detect: body.toString('hex'), contentType: contentType ?? '' })));
        // Where nothing names the encoding the browser takes its default
        // (windows-1252 here), the tool its guess.
        report('detect', detect.map(([name], i) => [name, answers[i],
            ours[i].endsWith(' guess') && answers[i] === 'windows-1252' ? answers[i] : ours[i]]));
    }

    if (only.includes('query')) {
        const rows = [];
        for (const [encoding, texts] of queryCases()) {
            await page.goto(`${origin}/charset?label=${encoding}`);
            const answers = await page.evaluate((list) => list.map((text) => {
                const a = document.createElement('a');
                a.href = `http://h/?${text}`;
                return a.href;
            }), texts);
            const ours = probeAnswers(texts.map((text) => ({ query: encoding, text })));
            texts.forEach((text, i) => rows.push([`${encoding} query ${JSON.stringify(text)} ` +
                `(${Array.from(text, (c) => 'U+' + c.codePointAt(0).toString(16).toUpperCase()).join(' ')})`,
            answers[i], ours[i]]));
        }
        report('query', rows);
    }
} finally {
    await browser.close();
    server.close();
}
console.log(`${total} cases: ${disagreements} disagreements`);
process.exitCode = disagreements === 0 ? 0 : 1;
