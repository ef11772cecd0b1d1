// Random address inputs built from pieces of every shape: schemes special and
// not, hosts of every kind (IPv4 forms, IPv6, international, percent-encoded,
// forbidden characters), ports, file: paths, dot segments, percent signs,
// white space and controls. The same seed gives the same cases.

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
    return { next, int, pick, chance };
}

const schemes = ['http', 'https', 'HTTP', 'hTTps', 'ws', 'wss', 'ftp', 'file', 'FILE', 'foo',
    'sc', 'mailto', 'javascript', 'data', 'a+b.c-d', 'blob', 'x1', ''];
const separators = ['://', ':', ':/', ':\\\\', ':\\', '://', ':///', ':////', '//', '\\\\', '/', '',
    ':/\\', '://\\'];
const asciiLabels = ['example', 'a', 'h', 'www', 'ab--cd', 'xn--ls8h', 'xn--zz', 'xn--mnchen-3ya',
    '-a-', 'a_b', 'localhost', 'LOCALHOST', 'Example', 'com', '09', '0x7f', '1', '255', '0',
    '0x', '08', '4294967295', '0xffffffff', '017700000001', ''];
const unicodeLabels = ['münchen', 'MÜNCHEN', '☕', 'faß', 'ß', 'ς', 'éxample', 'пример', 'ＥＸＡＭＰＬＥ',
    '１２７', 'א', 'אב', 'aא', 'عربي', 'a\u200db', 'a\u200cb', 'a\u00adb', '\ufeffa', 'ı', 'İ',
    '\u0301a', 'x\u0301', '한국', '日本', 'ﬁ', '①', '\u3002', '．', 'ⓐ', '\ud83d\ude00'];
const hostOddities = ['%41', '%2e', '%25', '%', '%zz', '%00', '%20', '%c3%bc', '%e2%98%95', ' ',
    '*', '^', '|', '<', '>', '[', ']', '@', '!', '$', '&', "'", '(', ')', '+', ',', ';', '=', '"',
    '`', '{', '}', '~', '\u0001', '\u007f', '\t', '\n', ':', '#', '?', '\\', '/'];
const pathPieces = ['a', 'b.html', '.', '..', '%2e', '%2E', '.%2e', '%2e.', '%2E%2e', '...', '',
    'C:', 'c|', 'C|', 'z:', '%41', '%7C', '%2f', '%', '%g0', ' ', 'a b', '|', '^', '{', '}', '`',
    '"', '<', '>', "'", '[x]', '~', 'é', '☕', '\u0000', '\u0001', '\u007f', '\u00a0', '\\', '@',
    ':', ';', '=', '&', '$', ',', '+', '!', '*', '(', ')', '\ud83d\ude00'];
const queryPieces = ['', 'x=1', 'a[]=1', "it's", 'a b', '"q"', '<>', '%', '%zz', '%41', '?',
    '#', 'é', '☕', '`', '{}', '|', '^', '\\', '&&', '=', '+', '\u0001', '\u007f', '/..'];

function ipv4(r) {
    const parts = 1 + r.int(5);
    const out = [];
    for (let i = 0; i < parts; ++i) {
        const v = r.chance(0.7) ? r.int(256) : r.int(2 ** 32);
        const form = r.int(5);
        if (form === 0) out.push('0x' + v.toString(16));
        else if (form === 1) out.push('0' + v.toString(8));
        else if (form === 2) out.push('0X' + v.toString(16).toUpperCase());
        else if (form === 3 && r.chance(0.3)) out.push('');
        else out.push(String(v));
    }
    let host = out.join('.');
    if (r.chance(0.15)) host += '.';
    return host;
}

function ipv6(r) {
    const pieces = [];
    const count = r.chance(0.8) ? 8 : r.int(10);
    for (let i = 0; i < count; ++i) {
        pieces.push(r.chance(0.4) ? '0' : r.int(0x10000).toString(16)
            .padStart(r.chance(0.2) ? 4 : 1, '0'));
    }
    if (r.chance(0.5) && pieces.length > 2) {
        const at = r.int(pieces.length);
        const len = 1 + r.int(Math.min(4, pieces.length - at));
        pieces.splice(at, len, '');
        if (at === 0) pieces.unshift('');
        if (at + 1 >= pieces.length) pieces.push('');
    }
    let text = pieces.join(':');
    if (r.chance(0.2)) text += ':' + [r.int(300), r.int(256), r.int(256), r.int(256)]
        .slice(0, 2 + r.int(3)).join('.');
    if (r.chance(0.1)) text = text.toUpperCase();
    if (r.chance(0.05)) text += '%25eth0';
    return '[' + text + (r.chance(0.95) ? ']' : '');
}

function domain(r) {
    const labels = [];
    const count = 1 + r.int(4);
    for (let i = 0; i < count; ++i) {
        const kind = r.int(10);
        let label;
        if (kind < 5) label = r.pick(asciiLabels);
        else if (kind < 8) label = r.pick(unicodeLabels);
        else label = r.pick(asciiLabels) + r.pick(hostOddities) + r.pick(asciiLabels);
        labels.push(label);
    }
    let host = labels.join(r.chance(0.9) ? '.' : r.pick(['。', '．', '..']));
    if (r.chance(0.1)) host += '.';
    return host;
}

function host(r) {
    const kind = r.int(10);
    if (kind < 5) return domain(r);
    if (kind < 8) return ipv4(r);
    return ipv6(r);
}

function userinfo(r) {
    if (!r.chance(0.15)) return '';
    const pieces = [r.pick(['u', '', 'user', 'a b', 'é', "o'k", '%41', 'a@b', '[x]'])];
    if (r.chance(0.5)) pieces.push(':' + r.pick(['p', '', 'pa:ss', 'a b', '%zz', '^|']));
    return pieces.join('') + '@';
}

function port(r) {
    if (!r.chance(0.25)) return '';
    return ':' + r.pick(['', '80', '443', '21', '8080', '0', '65535', '65536', '99999999999',
        '0080', 'a', ' 1', '1 ', String(r.int(70000))]);
}

function path(r) {
    const count = r.int(5);
    const segments = [];
    for (let i = 0; i < count; ++i) {
        let segment = r.pick(pathPieces);
        if (r.chance(0.3)) segment += r.pick(pathPieces);
        segments.push(segment);
    }
    const slash = () => (r.chance(0.85) ? '/' : '\\');
    let text = segments.map((s) => slash() + s).join('');
    if (r.chance(0.2) && text.startsWith('/')) text = text.slice(1);
    if (r.chance(0.15)) text += '/';
    return text;
}

function tail(r) {
    let text = '';
    if (r.chance(0.3)) text += '?' + r.pick(queryPieces) + (r.chance(0.3) ? r.pick(queryPieces) : '');
    if (r.chance(0.2)) text += '#' + r.pick(queryPieces) + (r.chance(0.3) ? r.pick(pathPieces) : '');
    return text;
}

function withNoise(r, text) {
    const noise = ['\t', '\n', '\r', ' ', '\u0000', '\u0001', '\u001f', '\u007f', '\u00a0'];
    if (r.chance(0.1)) text = r.pick(noise) + text;
    if (r.chance(0.1)) text += r.pick(noise);
    if (r.chance(0.1)) {
        // Between code points, never inside a surrogate pair.
        const points = Array.from(text);
        points.splice(r.int(points.length + 1), 0, r.pick(['\t', '\n', '\r']));
        text = points.join('');
    }
    return text;
}

export const bases = [
    'http://example.com/a/b/c?q#f', 'https://u:p@example.org:8443/dir/sub/page.html?x=1',
    'http://h', 'http://[::1]/x/', 'http://127.0.0.1:8080/a/', 'file:///home/u/docs/page.html',
    'file:///C:/dir/file.txt', 'file://server/share/x', 'file://localhost/a/b', 'foo://h/a/b',
    'foo://h', 'foo:/a/b', 'foo:opaque', 'foo:opaque?q#f', 'mailto:someone@example.com',
    'sc://ñ/x', 'ws://h:81/chat', 'ftp://f/pub/', 'data:text/html,x', 'foo:///a/b',
];

export function randomCases(count, seed) {
    const r = generator(seed);
    const cases = [];
    for (let i = 0; i < count; ++i) {
        const shape = r.int(4);
        let input;
        let base = null;
        if (shape === 0 || shape === 1) {
            // Absolute, with an authority most of the time.
            input = r.pick(schemes) + r.pick(separators) + userinfo(r) + host(r) + port(r) +
                path(r) + tail(r);
        } else if (shape === 2) {
            // Relative references of every shape.
            base = r.pick(bases);
            const prefix = r.pick(['', '', '/', '//', '\\\\', '\\', '///', './', '../', '../../',
                '?', '#', ':', 'x:']);
            input = prefix + (prefix.endsWith('//') || prefix.endsWith('\\\\')
                ? userinfo(r) + host(r) + port(r) : '') + path(r) + tail(r);
        } else {
            // A scheme with or without the base's own.
            base = r.pick(bases);
            input = r.pick(schemes) + r.pick([':', ':/', '://', ':\\']) + path(r) + tail(r);
        }
        cases.push([withNoise(r, input), base]);
    }
    return cases;
}
