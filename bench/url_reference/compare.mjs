// Compares the URL parser (url_probe) with a headless Chromium on every case
// of the tests' tables and on random inputs, and prints every disagreement.
// See README.md: run it through run.sh, which gives it a private network.
//
//   node compare.mjs --probe ../../build/url_probe [--random 5000] [--seed 1]
//                    [--record] [--keep-random 400]
//
// --record rewrites tests/url/browser_answers.json with the browser's answers
// to the percent-encoding tables and the first --keep-random random cases.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { randomCases } from './random_cases.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const testsDir = path.resolve(here, '../../tests/url');
const namedFile = path.join(testsDir, 'named_cases.json');
const answersFile = path.join(testsDir, 'browser_answers.json');

function option(name, fallback) {
    const at = process.argv.indexOf(name);
    return at < 0 ? fallback : process.argv[at + 1];
}
const probe = option('--probe', path.resolve(here, '../../build/url_probe'));
const randomCount = Number(option('--random', '3000'));
const seed = Number(option('--seed', '1'));
const keepRandom = Number(option('--keep-random', '400'));
const record = process.argv.includes('--record');

// One character in each component of special, non-special and file:
// addresses: the percent-encode sets and the forbidden host characters.
function characterCases() {
    const templates = ['http://h/a{}b', 'http://h/?a{}b', 'http://h/#a{}b', 'http://u{}v@h/',
        'http://u:p{}q@h/', 'http://a{}b/', 'foo://a{}b/', 'foo://h/a{}b', 'foo://h/?a{}b',
        'foo://h/#a{}b', 'foo:a{}b', 'file:///a{}b', 'file://a{}b/'];
    const characters = [];
    for (let c = 0; c < 128; ++c) {
        if (c !== 9 && c !== 10 && c !== 13) characters.push(String.fromCharCode(c));
    }
    characters.push('\u0080', '\u00a0', 'é', '\u2603', '\ud83d\ude00', '\ufffd');
    const cases = [];
    for (const template of templates) {
        for (const c of characters) cases.push([template.replace('{}', c), null]);
    }
    return cases;
}

const named = JSON.parse(fs.readFileSync(namedFile, 'utf8'));
const recorded = fs.existsSync(answersFile) ? JSON.parse(fs.readFileSync(answersFile, 'utf8')) : [];
const characters = characterCases();
const random = randomCases(randomCount, seed);
// Every tenth random case once more in a windows-1252 document, whose own
// address (an anchor always has a base) is replaced by a fixed one. A page
// ignores a <base> with an opaque path, so such cases are left out.
const randomEncoded = random
    .filter(([, base], i) => i % 10 === 0 && (base === null || /^[a-z+.-]+:\//i.test(base)))
    .map(([input, base]) => [input, base ?? 'http://example.com/doc/', 'windows-1252']);

const key = (c) => JSON.stringify([c[0], c[1] ?? null, c[2] ?? null]);
const cases = [];
const seen = new Set();
for (const c of [...named.map((row) => [row.input, row.base ?? null, row.encoding ?? null]),
    ...recorded.map((row) => [row[0], row[1], null]), ...characters, ...random, ...randomEncoded]) {
    if (!seen.has(key(c))) {
        seen.add(key(c));
        cases.push([c[0], c[1] ?? null, c[2] ?? null]);
    }
}

async function browserAnswers(list) {
    const server = http.createServer((request, response) => {
        const charset = request.url.includes('1252') ? 'windows-1252' : 'utf-8';
        response.setHeader('content-type', `text/html; charset=${charset}`);
        response.end('<!doctype html><title>reference</title>');
    });
    await new Promise((ready) => server.listen(0, '127.0.0.1', ready));
    const origin = `http://127.0.0.1:${server.address().port}`;
    const browser = await puppeteer.launch({
        executablePath: '/usr/bin/chromium',
        headless: true,
        args: ['--no-sandbox', '--no-first-run', '--disable-gpu'],
    });
    try {
        const answers = new Array(list.length).fill(null);
        const plain = list.map((c, i) => [c, i]).filter(([c]) => c[2] === null);
        const encoded = list.map((c, i) => [c, i]).filter(([c]) => c[2] !== null);
        const utf8 = await browser.newPage();
        await utf8.goto(`${origin}/utf-8`);
        const results = await utf8.evaluate((cs) => cs.map(([input, base]) => {
            try {
                return base === null ? new URL(input).href : new URL(input, base).href;
            } catch {
                return null;
            }
        }), plain.map(([c]) => c));
        plain.forEach(([, i], k) => { answers[i] = results[k]; });
        // The query encoding of a document: an anchor in a windows-1252 page,
        // under a <base> of the case's base. Only inputs that parse are
        // asked this way (an anchor gives back an input that does not).
        const legacy = await browser.newPage();
        await legacy.goto(`${origin}/windows-1252`);
        const legacyResults = await legacy.evaluate((cs) => cs.map(([input, base]) => {
            const element = document.querySelector('base') ??
                document.head.appendChild(document.createElement('base'));
            element.href = base ?? location.href;
            const a = document.createElement('a');
            a.href = input;
            return a.href;
        }), encoded.map(([c]) => c));
        encoded.forEach(([, i], k) => { answers[i] = legacyResults[k]; });
        return answers;
    } finally {
        await browser.close();
        server.close();
    }
}

function probeAnswers(list) {
    const run = spawnSync(probe, [], { input: JSON.stringify(list), maxBuffer: 1 << 30 });
    if (run.status !== 0) {
        throw new Error(`${probe} failed: ${run.stderr}`);
    }
    return JSON.parse(run.stdout.toString('utf8'));
}

const browser = await browserAnswers(cases);
const ours = probeAnswers(cases);

const show = (text) => (text === null ? 'failure' : JSON.stringify(text));
let disagreements = 0;
for (let i = 0; i < cases.length; ++i) {
    if (browser[i] === ours[i]) continue;
    // An anchor whose address does not parse gives back its input.
    if (cases[i][2] !== null && ours[i] === null && browser[i] === cases[i][0]) continue;
    ++disagreements;
    const [input, base, encoding] = cases[i];
    console.log(`input ${JSON.stringify(input)}` + (base === null ? '' : ` base ${JSON.stringify(base)}`) +
        (encoding === null ? '' : ` encoding ${encoding}`));
    console.log(`  browser ${show(browser[i])}\n  ours    ${show(ours[i])}`);
}
// A named row of the tests must hold the browser's answer itself.
const answerOf = new Map(cases.map((c, i) => [key(c), browser[i]]));
let wrongRows = 0;
for (const row of named) {
    const answer = answerOf.get(key([row.input, row.base ?? null, row.encoding ?? null]));
    if (answer !== row.href) {
        ++wrongRows;
        console.log(`named row "${row.name}" says ${show(row.href)}, the browser ${show(answer)}`);
    }
}
console.log(`${cases.length} cases (${random.length} random, seed ${seed}): ` +
    `${disagreements} disagreements, ${wrongRows} named rows unlike the browser`);

if (record) {
    const rows = [...characters, ...random.slice(0, keepRandom)]
        .map((c) => [c[0], c[1] ?? null, answerOf.get(key([c[0], c[1] ?? null, null]))]);
    fs.writeFileSync(answersFile, '[\n' + rows.map((row) => JSON.stringify(row)).join(',\n') + '\n]\n');
    console.log(`recorded ${rows.length} answers in ${answersFile}`);
}
process.exitCode = disagreements === 0 && wrongRows === 0 ? 0 : 1;
