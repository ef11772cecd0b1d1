// Random pages of links: values built from character references of every
// kind, white space, quotes, schemes and non-ASCII text, in every quoting
// style and spelling of an attribute, among comments, text elements and
// foreign content, sometimes under a <base>, in UTF-8, windows-1252 or
// UTF-16. Each element is closed where it opens and no table or formatting
// element but <a> is written, so that the tree builder moves, clones and
// drops nothing. The same seed gives the same pages: [content type, bytes].

function generator(seed) {
    let state = seed >>> 0;
    const next = () => {
        // mulberry32
        state = (state + 0x6d2b79f5) >>> 0;
        let t = state;
        t = Math.imul(t ^ (t >>> 15), t | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
    const int = (n) => Math.floor(next() * n);
    const pick = (list) => list[int(list.length)];
    const chance = (p) => next() < p;
    return { int, pick, chance };
}

const references = ['&amp;', '&amp', '&ampx', '&amp=', '&AMP;', '&AMP', '&lt;', '&lt', '&gt=',
    '&notin;', '&notit;', '&noti', '&not', '&not=', '&notx', '&copy', '&copy;', '&copyx', '&copy9',
    '&copy=', '&quot;', '&apos;', '&nbsp;', '&nbsp', '&NotEqualTilde;', '&fjlig;', '&nosuch;',
    '&#38;', '&#x26;', '&#X26', '&#65', '&#x41g', '&#128;', '&#x80;', '&#x81;', '&#x8d;', '&#x8F',
    '&#x90;', '&#x9d;', '&#x9F;', '&#150;', '&#0;', '&#x0;', '&#xD800;', '&#xdfff;', '&#x10FFFF;',
    '&#x110000;', '&#1114112;', '&#99999999999;', '&#xFFFE;', '&#x1;', '&#x7f;', '&#13;', '&#;',
    '&#x;', '&#', '&', '&&', '&#9;', '&#10;', '&#32;', '&#x3F;', '&#x23;', '&#x25;'];
const pieces = ['a', 'b/', 'c.html', '../', './', '..', '/', '//', '?', '#', 'x=1', '%', '%41',
    '%zz', '%2e', ' ', '\t', '\n', '\r\n', '\\', ':', '@', ';', '=', '`', "'", '"', '<', '>', 'é',
    '€', 'ü', 'ß', '☃', '日本', '😀', '\u00a0', '\u0001', '\u007f', 'A B'];
const starts = ['', '', '', '', 'http://h.test/', 'HTTPS://H.test:443/x/', '//other.test/',
    'javascript:', 'mailto:', 'data:,', 'foo:', 'foo://h/', 'about:', 'http://[', 'http://a b/',
    'http://münchen.test/', ' ', '\n', '?', '#', '/'];
const bases = ['http://b.test/dir/', 'sub/', '../up/', '/root/', '?q', '#f', '', ' ', 'javascript:x',
    'data:text/html,x', 'mailto:m@h.test', 'about:blank', 'http://[bad', 'http://b.test/a b/',
    ' http://b.test/s/ ', 'foo:opaque', 'foo://h/p/', '//other.test/', 'http://b.test/?é', '?q=é€',
    'sub/é/?ü#é'];
const elements = ['a', 'img', 'div', 'span', 'area', 'link', 'x-y', 'video', 'source', 'image'];
const names = ['href', 'src', 'poster', 'HREF', 'Src', 'hReF', 'xlink:href', 'data-href', 'srcx',
    'title', 'alt'];

function value(g) {
    let text = g.pick(starts);
    const length = g.int(6);
    for (let i = 0; i < length; ++i) text += g.chance(0.4) ? g.pick(references) : g.pick(pieces);
    return text;
}

// An attribute in one of the ways it may be written. A quote never ends a
// value early, so that no tag swallows the next one's end.
function attribute(g, name, text) {
    const equals = g.pick(['=', '=', '=', ' = ', '\n=\t', ' =', '= ']);
    switch (g.int(4)) {
    case 0: return `${name}${equals}"${text.replaceAll('"', '&quot;')}"`;
    case 1: return `${name}${equals}'${text.replaceAll("'", '&apos;')}'`;
    case 2: {
        // Unquoted: no white space or ">" in it, no quote first; a quote,
        // "<", "=" or "`" further on stays in the value.
        const unquoted = text.replace(/[\t\n\f\r >]/g, (c) => `&#${c.codePointAt(0)};`)
            .replace(/^["']/, (c) => `&#${c.codePointAt(0)};`);
        return unquoted === '' ? `${name}=""` : `${name}${equals}${unquoted}`;
    }
    default: return g.chance(0.5) ? name : `${name}=""`;
    }
}

function tag(g) {
    const element = g.pick(elements);
    const count = 1 + g.int(4);
    let attributes = '';
    for (let i = 0; i < count; ++i) {
        const text = attribute(g, g.pick(names), value(g));
        // A slash after an unquoted value would be part of it, and the next
        // name too.
        const unquoted = !/["']$/.test(text) && /=/.test(text);
        attributes += text + (i + 1 === count ? '' : g.pick(unquoted ? [' ', '\n', '\t'] : [' ', ' ', '\n', '\t', '/']));
    }
    const close = g.pick(['>', '>', '/>', ' >', '\n>']);
    const start = `<${g.chance(0.2) ? element.toUpperCase() : element}${g.pick([' ', '\n', '\t', '/'])}` +
        `${attributes}${close}`;
    const voids = ['img', 'area', 'link', 'source', 'image'];
    return voids.includes(element) ? start : `${start}t</${element}>`;
}

// Places where no tag is read, and foreign content where tags are read.
function block(g) {
    switch (g.int(12)) {
    case 0: return `<!-- ${tag(g)} -->`;
    case 1: return `<script>var s = "${tag(g).replaceAll('"', "'")}";</script>`;
    case 2: return `<textarea>${tag(g)}</textarea>`;
    case 3: return `<noscript>${tag(g)}</noscript>`;
    case 4: return `<style>/* ${tag(g)} */</style>`;
    case 5: return `<svg>${tag(g)}<foreignObject>${tag(g)}</foreignObject></svg>`;
    case 6: return `<math><mi>${tag(g)}</mi><annotation-xml>${tag(g)}</annotation-xml></math>`;
    case 7: return `<svg><![CDATA[${tag(g)}]]>${tag(g)}</svg>`;
    case 8: return `<template>${tag(g)}</template>`;
    default: return tag(g);
    }
}

// Windows-1252 bytes; a character the encoding lacks is written as a
// numeric character reference.
const high1252 = '€\u0081‚ƒ„…†‡ˆ‰Š‹Œ\u008dŽ\u008f\u0090‘’“”•–—˜™š›œ\u009džŸ';
function windows1252(text) {
    const bytes = [];
    for (const c of text) {
        const code = c.codePointAt(0);
        const high = high1252.indexOf(c);
        if (code < 0x80 || (code >= 0xa0 && code <= 0xff)) bytes.push(code);
        else if (high >= 0) bytes.push(0x80 + high);
        else bytes.push(...Buffer.from(`&#${code};`, 'latin1'));
    }
    return Buffer.from(bytes);
}

function page(g) {
    const body = [];
    const count = 3 + g.int(12);
    for (let i = 0; i < count; ++i) body.push(block(g));
    if (g.chance(0.5)) {
        const baseTag = `<base ${attribute(g, g.pick(['href', 'HREF']), g.pick(bases))}>`;
        body.splice(g.int(body.length + 1), 0, baseTag);
        if (g.chance(0.3)) body.splice(g.int(body.length + 1), 0, `<base href="${g.pick(bases)}">`);
    }
    const encoding = g.pick(['utf-8', 'utf-8', 'utf-8', 'windows-1252', 'windows-1252', 'utf-16le']);
    const inHeader = encoding === 'utf-16le' || g.chance(0.5);
    const head = inHeader ? '' : `<meta charset="${encoding}">`;
    let text = `<!doctype html><html><head>${head}<title>r</title></head><body>\n${body.join('\n')}\n`;
    // Sometimes the document ends inside a tag, which is then dropped.
    if (g.chance(0.15)) text += `<a href="cut${g.chance(0.5) ? '"' : ''}`;
    const contentType = inHeader ? `text/html; charset=${encoding}` : 'text/html';
    if (encoding === 'windows-1252') return [contentType, windows1252(text)];
    if (encoding === 'utf-16le') return [contentType, Buffer.from(`\ufeff${text}`, 'utf16le')];
    return [contentType, Buffer.from(text, 'utf8')];
}

export function randomPages(count, seed) {
    const g = generator(seed);
    const pages = [];
    for (let i = 0; i < count; ++i) pages.push(page(g));
    return pages;
}
