// The cases compare.mjs asks the browser and the tool about.

export const singleByte = ['IBM866', 'ISO-8859-2', 'ISO-8859-3', 'ISO-8859-4', 'ISO-8859-5',
    'ISO-8859-6', 'ISO-8859-7', 'ISO-8859-8', 'ISO-8859-8-I', 'ISO-8859-10', 'ISO-8859-13',
    'ISO-8859-14', 'ISO-8859-15', 'ISO-8859-16', 'KOI8-R', 'KOI8-U', 'macintosh', 'windows-874',
    'windows-1250', 'windows-1251', 'windows-1252', 'windows-1253', 'windows-1254', 'windows-1255',
    'windows-1256', 'windows-1257', 'windows-1258', 'x-mac-cyrillic', 'x-user-defined'];
export const multiByte = ['GBK', 'gb18030', 'Big5', 'EUC-JP', 'Shift_JIS', 'EUC-KR'];

const hex = (bytes) => bytes.map((b) => b.toString(16).padStart(2, '0')).join('');

export function random(seed) {
    let state = seed >>> 0;
    return () => {
        state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
        return state / 4294967296;
    };
}

// [label, hex, blocks]: every byte of the single-byte encodings; every byte
// and every lead-trail pair of the double-byte ones, EUC-JP's three-byte
// codes, a slice of gb18030's four-byte codes, each ISO-2022-JP code; and
// random runs of the bytes that matter, which the tool decodes in random
// blocks.
export function decodeCases(randomCount, seed) {
    const cases = [];
    const add = (label, bytes, blocks = []) => cases.push([label, hex(bytes), blocks]);
    for (const label of singleByte) for (let b = 0; b < 256; ++b) add(label, [b]);
    for (const label of multiByte) {
        for (let b = 0; b < 256; ++b) add(label, [b]);
        for (let lead = 0x80; lead < 0x100; ++lead) {
            for (let trail = 0; trail < 0x100; ++trail) add(label, [lead, trail]);
        }
    }
    for (let a = 0xa1; a < 0xff; ++a) for (let b = 0xa1; b < 0xff; ++b) add('EUC-JP', [0x8f, a, b]);
    for (const b1 of [0x81, 0x82, 0x84, 0x85, 0x8f, 0x90, 0x91, 0xe3, 0xe4, 0xfe]) {
        for (let b2 = 0x30; b2 < 0x3a; ++b2) {
            for (let b3 = 0x81; b3 < 0xff; ++b3) {
                for (let b4 = 0x30; b4 < 0x3a; ++b4) add('gb18030', [b1, b2, b3, b4]);
            }
        }
    }
    for (let a = 0x21; a < 0x7f; ++a) {
        for (let b = 0x21; b < 0x7f; ++b) add('ISO-2022-JP', [0x1b, 0x24, 0x42, a, b, 0x1b, 0x28, 0x42]);
    }
    for (const escape of [[], [0x1b, 0x28, 0x49], [0x1b, 0x28, 0x4a]]) {
        for (let b = 0; b < 0x100; ++b) add('ISO-2022-JP', [...escape, b]);
    }
    const next = random(seed);
    const interesting = [0x00, 0x0a, 0x0e, 0x0f, 0x1a, 0x1b, 0x24, 0x28, 0x30, 0x35, 0x39, 0x40,
        0x41, 0x42, 0x49, 0x4a, 0x5c, 0x7e, 0x7f, 0x80, 0x81, 0x82, 0x84, 0x87, 0x88, 0x8e, 0x8f,
        0x90, 0x9f, 0xa0, 0xa1, 0xa4, 0xad, 0xb0, 0xc8, 0xd8, 0xdb, 0xdc, 0xdf, 0xe0, 0xe3, 0xef,
        0xf0, 0xf4, 0xf9, 0xfc, 0xfd, 0xfe, 0xff, 0xbb, 0xbf];
    for (const label of [...multiByte, 'ISO-2022-JP', 'UTF-8', 'UTF-16LE', 'UTF-16BE']) {
        for (let i = 0; i < randomCount; ++i) {
            const length = 1 + Math.floor(next() * 16);
            const bytes = [];
            for (let k = 0; k < length; ++k) {
                bytes.push(next() < 0.7 ? interesting[Math.floor(next() * interesting.length)]
                    : Math.floor(next() * 256));
            }
            const blocks = [];
            for (let k = Math.floor(next() * 4); k > 0; --k) blocks.push(Math.floor(next() * 4));
            add(label, bytes, blocks);
        }
    }
    return cases;
}

// [name, Content-Type (null: text/html without a charset), body]. The
// bodies are ASCII but for what they test, so that the browser's own
// guess, where nothing names the encoding, is its default.
export function detectCases() {
    const B = (...parts) => Buffer.concat(parts.map((p) => (typeof p === 'string' ? Buffer.from(p, 'latin1') : p)));
    const pad = (n) => 'x'.repeat(n);
    const meta = '<meta charset=koi8-r>';
    const utf16le = (text) => Buffer.from(text, 'utf16le');
    const utf16be = (text) => Buffer.from(text, 'utf16le').swap16();
    return [
        ['meta at the start', null, B(meta, '<p>ok')],
        ['meta in the head after 1,024 bytes of title', null, B('<head><title>', pad(2000), '</title>', meta)],
        ['meta after link, script and style', null, B('<head><link rel=x href=y><script>', pad(3000), '</script><style>a{}</style>', meta)],
        ['meta after the body began, within 1,024 bytes', null, B('<body><p>hi</p>', meta)],
        ['meta after the body began, after 1,024 bytes', null, B('<body><p>', pad(1100), '</p>', meta)],
        ['meta starting at byte 1,023 after body', null, B('<body>', pad(1017), meta)],
        ['meta starting at byte 1,024 after body', null, B('<body>', pad(1018), meta)],
        ['body tag across byte 1,024, meta right after', null, B(pad(1020), '<body>', meta)],
        ['meta after </head> within 1,024 bytes', null, B('<head></head>', meta)],
        ['meta after </head> and text past 1,024 bytes', null, B('<head></head>', pad(1100), meta)],
        ['meta after 5,000 bytes of text and no tag', null, B(pad(5000), meta)],
        ['meta after a 5,000-byte comment', null, B('<!--', pad(5000), '-->', meta)],
        ['meta in a comment', null, B('<!--', meta, '--><p>ok')],
        ['meta after a comment with dashes', null, B('<!-- a -- b --->', meta)],
        ['meta after an abrupt comment', null, B('<!-->', meta)],
        ['meta in a --!> comment', null, B('<!-- --!', meta, '--!>')],
        ['meta after a title ended by </title >', null, B('<title>x</title >', meta)],
        ['another end tag in a title', null, B('<title></p>', meta)],
        ['meta after </script >', null, B('<script>x</script >', meta)],
        ['meta after an end tag of plaintext', null, B('<plaintext></plaintext>', meta)],
        ['meta after an end tag with a quoted ">"', null, B('<head></head x=">"', meta, '>')],
        ['meta in a title', null, B('<title>', meta, '</title>')],
        ['meta in an unclosed title', null, B('<head><title>x', meta)],
        ['meta in noscript (no scripting in the scan)', null, B('<head><noscript>', meta, '</noscript>')],
        ['meta in noscript after 1,024 bytes', null, B('<head><script>', pad(2000), '</script><noscript>', meta, '</noscript>')],
        ['meta after </div> past 1,024 bytes', null, B('<head><title>', pad(2000), '</title></div>', meta)],
        ['meta after </html> past 1,024 bytes', null, B('<head><title>', pad(2000), '</title></html>', meta)],
        ['meta after a second <html> past 1,024 bytes', null, B('<html><title>', pad(2000), '</title><html><head>', meta)],
        ['meta after <object></object> past 1,024 bytes', null, B('<head><title>', pad(2000), '</title><object></object>', meta)],
        ['meta after <template> past 1,024 bytes', null, B('<head><title>', pad(2000), '</title><template></template>', meta)],
        ['meta after <base> past 1,024 bytes', null, B('<head><title>', pad(2000), '</title><base href=x>', meta)],
        ['meta after <svg> past 1,024 bytes', null, B('<head><title>', pad(2000), '</title><svg></svg>', meta)],
        ['meta after a doctype and a processing instruction', null, B('<!doctype html><?php x ?><head><title>', pad(2000), '</title>', meta)],
        ['meta after 100,000 link tags', null, B('<head>', '<link rel=x>'.repeat(100000), meta)],
        ['meta in script', null, B('<script>', meta, '</script>')],
        ['meta in textarea', null, B('<textarea>', meta, '</textarea>')],
        ['meta in style', null, B('<style>', meta, '</style>')],
        ['meta in xmp', null, B('<xmp>', meta, '</xmp>')],
        ['meta in iframe', null, B('<iframe>', meta, '</iframe>')],
        ['meta in noembed', null, B('<noembed>', meta, '</noembed>')],
        ['meta in noframes', null, B('<noframes>', meta, '</noframes>')],
        ['meta after plaintext', null, B('<plaintext>', meta)],
        ['meta in escaped script data', null, B('<script><!--<script></script>', meta, '</script>--></script>')],
        ['meta after a double-escaped script', null, B('<head><script>', pad(2000), '<!--<script>--></script>', meta)],
        ['meta in an attribute value', null, B('<a title="', meta, '">')],
        ['meta in svg at the start', null, B('<svg>', meta, '</svg>')],
        ['meta in template at the start', null, B('<template>', meta, '</template>')],
        ['CDATA is a bogus comment', null, B('<![CDATA[', meta, ']]>')],
        ['"< meta" is text', null, B('< meta charset=koi8-r>')],
        ['metax is no meta', null, B('<metax charset=koi8-r>')],
        ['</meta> is no meta', null, B('</meta charset=koi8-r>')],
        ['meta cut by the end', null, B('<p>ok<meta charset=koi8-r')],
        ['self-closing unquoted value takes the slash', null, B('<meta charset=koi8-r/>')],
        ['upper case', null, B('<META CHARSET=KOI8-R>')],
        ['single-quoted', null, B("<meta charset='koi8-r'>")],
        ['"/" between name and attribute', null, B('<meta/charset=koi8-r>')],
        ['tab between name and attribute', null, B('<meta\tcharset=koi8-r>')],
        ['">" in a quoted attribute', null, B('<meta title=">" charset=koi8-r>')],
        ['character reference in the value', null, B('<meta charset="koi8&#45;r">')],
        ['spaces around the label', null, B('<meta charset=" koi8-r ">')],
        ['NUL in the value', null, B('<meta charset=koi8-r\u0000>')],
        ['unknown label, then a good meta', null, B('<meta charset=bogus>', meta)],
        ['two charset attributes: the last', null, B('<meta charset=koi8-r charset=iso-8859-5>')],
        ['an unknown charset attribute, then a good one', null, B('<meta charset=bogus charset=koi8-r>')],
        ['a good charset attribute, then an empty one', null, B('<meta charset=koi8-r charset="">')],
        ['charset before content', null, B('<meta charset=koi8-r http-equiv=content-type content="charset=iso-8859-5">')],
        ['content before charset', null, B('<meta http-equiv=content-type content="charset=iso-8859-5" charset=koi8-r>')],
        ['empty charset, then content', null, B('<meta charset="" http-equiv=content-type content="charset=koi8-r">')],
        ['http-equiv', null, B('<meta http-equiv="Content-Type" content="text/html; charset=koi8-r">')],
        ['content before http-equiv', null, B('<meta content="text/html; charset=koi8-r" http-equiv=content-type>')],
        ['content without http-equiv', null, B('<meta content="text/html; charset=koi8-r">')],
        ['name and content', null, B('<meta name=x content="text/html; charset=koi8-r">')],
        ['http-equiv with a space', null, B('<meta http-equiv=" content-type" content="charset=koi8-r">')],
        ['http-equiv content-type, then refresh', null, B('<meta http-equiv=content-type http-equiv=refresh content="charset=koi8-r">')],
        ['two contents: the last', null, B('<meta http-equiv=content-type content="charset=iso-8859-5" content="charset=koi8-r">')],
        ['a content with a charset, then one without', null, B('<meta http-equiv=content-type content="charset=koi8-r" content="text/html">')],
        ['upper case in content', null, B('<meta http-equiv=CONTENT-TYPE content="TEXT/HTML; CHARSET=KOI8-R">')],
        ['quoted charset in content', null, B(`<meta http-equiv=content-type content="text/html; charset='koi8-r'">`)],
        ['unclosed quote in content', null, B(`<meta http-equiv=content-type content="text/html; charset='koi8-r">`)],
        ['spaces around = in content', null, B('<meta http-equiv=content-type content="charset = koi8-r ;x">')],
        ['charsetx= before charset= in content', null, B('<meta http-equiv=content-type content="charsetx=1; charset=koi8-r">')],
        ['a tab ends the value in content', null, B('<meta http-equiv=content-type content="charset=koi8-r\tx">')],
        ['two charsets in content: the first', null, B('<meta http-equiv=content-type content="charset=bogus; charset=koi8-r">')],
        ['"charset=;" in content', null, B('<meta http-equiv=content-type content="charset=;charset=koi8-r">')],
        ['"charset=" at the end of content, then a meta', null, B('<meta http-equiv=content-type content="charset=">', meta)],
        ['meta naming UTF-16', null, B('<meta charset=utf-16>')],
        ['meta naming UTF-16BE', null, B('<meta charset=utf-16be>')],
        ['content naming UTF-16', null, B('<meta http-equiv=content-type content="charset=utf-16">')],
        ['meta naming x-user-defined', null, B('<meta charset=x-user-defined>')],
        ['meta naming iso-2022-kr', null, B('<meta charset=iso-2022-kr>')],
        ['meta naming latin1', null, B('<meta charset=latin1>')],
        ['meta naming us-ascii', null, B('<meta charset=us-ascii>')],
        ['meta naming utf-32 (no label)', null, B('<meta charset=utf-32>')],
        ['meta naming gb2312', null, B('<meta charset=gb2312>')],
        ['meta naming tis-620', null, B('<meta charset=tis-620>')],
        ['XML declaration', null, B('<?xml version="1.0" encoding="koi8-r"?><p>ok')],
        ['XML declaration, then meta', null, B('<?xml version="1.0" encoding="koi8-r"?><meta charset=iso-8859-5>')],
        ['XML declaration after a space', null, B(' <?xml version="1.0" encoding="koi8-r"?>')],
        ['XML declaration in upper case', null, B('<?XML version="1.0" encoding="koi8-r"?>')],
        ['XML declaration, single quotes', null, B("<?xml version='1.0' encoding='koi8-r'?>")],
        ['XML declaration, spaces around =', null, B('<?xml version="1.0" encoding = "koi8-r" ?>')],
        ['XML declaration with an unknown label, then meta', null, B('<?xml version="1.0" encoding="bogus"?>', meta)],
        ['XML declaration naming UTF-16', null, B('<?xml version="1.0" encoding="utf-16"?>')],
        ['XML declaration naming x-user-defined', null, B('<?xml version="1.0" encoding="x-user-defined"?>')],
        ['XML declaration naming iso-2022-kr', null, B('<?xml version="1.0" encoding="iso-2022-kr"?>')],
        ['XML declaration shorter than 8 bytes', null, B('<?xml?>')],
        ['XML declaration beside Content-Type', 'text/html; charset=iso-8859-5', B('<?xml version="1.0" encoding="koi8-r"?>')],
        ['UTF-16LE XML declaration without a mark', null, utf16le('<?xml version="1.0"?><p>ok</p>')],
        ['UTF-16BE XML declaration without a mark', null, utf16be('<?xml version="1.0"?><p>ok</p>')],
        ['Content-Type charset', 'text/html; charset=koi8-r', B('<meta charset=iso-8859-5>')],
        ['Content-Type charset quoted', 'text/html; charset="koi8-r"', B('<p>ok')],
        ['Content-Type charset with an escape', 'text/html; charset="koi\\8-r"', B('<p>ok')],
        ['Content-Type charset single-quoted', "text/html; charset='koi8-r'", B('<p>ok')],
        ['Content-Type unknown charset, then meta', 'text/html; charset=bogus', B(meta)],
        ['Content-Type empty charset, then meta', 'text/html; charset=', B(meta)],
        ['Content-Type empty quoted charset, then meta', 'text/html; charset=""', B('<meta charset=iso-8859-5>')],
        ['Content-Type two charsets: the first', 'text/html; charset=koi8-r; charset=iso-8859-5', B('<p>ok')],
        ['Content-Type unknown charset first', 'text/html; charset=bogus; charset=koi8-r', B('<meta charset=iso-8859-5>')],
        ['Content-Type charset without a type', 'charset=koi8-r', B('<p>ok')],
        ['Content-Type type without a slash', 'html; charset=koi8-r', B('<p>ok')],
        ['Content-Type */*', '*/*; charset=koi8-r', B('<p>ok')],
        ['Content-Type upper case', 'text/html; CHARSET=KOI8-R', B('<p>ok')],
        ['Content-Type other parameters first', 'text/html;foo=bar;charset=koi8-r', B('<p>ok')],
        ['Content-Type spaces around ";"', 'text/html ;  charset=koi8-r  ', B('<p>ok')],
        ['Content-Type space before =', 'text/html; charset =koi8-r', B('<meta charset=iso-8859-5>')],
        ['Content-Type space after =', 'text/html; charset= koi8-r', B('<meta charset=iso-8859-5>')],
        ['Content-Type junk after the label', 'text/html; charset=koi8-r junk', B('<p>ok')],
        ['Content-Type ";" in a quoted label', 'text/html; charset="koi8-r;x"', B('<meta charset=iso-8859-5>')],
        ['Content-Type spaces in a quoted label', 'text/html; charset=" koi8-r "', B('<p>ok')],
        ['Content-Type naming UTF-16, no mark', 'text/html; charset=utf-16', utf16le('<p>ok</p>')],
        ['Content-Type naming x-user-defined', 'text/html; charset=x-user-defined', B('<p>ok')],
        ['Content-Type naming iso-2022-kr', 'text/html; charset=iso-2022-kr', B('<p>ok')],
        ['UTF-8 mark beside Content-Type', 'text/html; charset=koi8-r', B(Buffer.from([0xef, 0xbb, 0xbf]), '<p>ok')],
        ['UTF-16LE mark beside a meta', null, Buffer.concat([Buffer.from([0xff, 0xfe]), utf16le('<meta charset=koi8-r><p>ok')])],
        ['UTF-16BE mark beside Content-Type', 'text/html; charset=utf-8', Buffer.concat([Buffer.from([0xfe, 0xff]), utf16be('<p>ok')])],
        ['nothing: ASCII', null, B('<p>ok')],
        ['nothing: valid UTF-8', null, B('<p>\u00c3\u00a9')],
        ['nothing: not UTF-8', null, B('<p>\u00e9')],
        ['nothing: empty', null, B('')],
    ];
}

// Every label, in other cases and between white space, and strings that
// are no label.
export function labelCandidates(labels) {
    const candidates = [...labels];
    for (const label of labels) {
        candidates.push(label.toUpperCase());
        candidates.push(` \t${label}\n\f\r`);
    }
    candidates.push('utf-32', 'utf-32le', 'ucs-4', 'utf-7', 'cesu-8', 'iso-8859-1 x', 'latin1;',
        'koi8r', 'x-mac-greek', 'iso-8859-12', 'iso-2022-jp-2', 'csiso2022jp2', 'cp936', 'ms936',
        'windows-936', 'big5hkscs', 'euc-tw', 'tis620', 'iso_8859-16', 'latin10', '\vutf-8',
        'utf-8\u0000', '', ' ', 'mac-cyrillic', 'x-euc', 'shift-jis2', 'utf\u20108',
        'iso-8859-16 ', 'windows-1252\u00a0', '\u00a0utf-8', 'x-x-big5 ', 'unicode-1-1-utf-7',
        'ks_c_5601-1989', 'iso-ir-58', 'gb_2312-80', 'csshiftjis', 'x-user-defined');
    return candidates;
}

// [encoding, texts]: one character each, for the query of an address in a
// document of that encoding.
export function queryCases() {
    const points = [];
    const range = (from, to, step = 1) => { for (let c = from; c <= to; c += step) points.push(c); };
    range(0x80, 0xff);
    range(0x100, 0x17f, 3);
    range(0x2010, 0x2044);
    range(0x20ac, 0x20ac);
    range(0x2212, 0x2212);
    range(0x2550, 0x2570);
    range(0x3000, 0x30ff, 3);
    range(0x4e00, 0x4f00, 5);
    range(0x5341, 0x5345, 4);
    range(0x9fb4, 0x9fbb);
    range(0xac00, 0xac40, 4);
    range(0xe000, 0xe010, 4);
    range(0xe5e5, 0xe5e5);
    range(0xe78d, 0xe796);
    range(0xe7c7, 0xe7c7);
    range(0xe81e, 0xe81e);
    range(0xf780, 0xf7ff, 9);
    range(0xfe10, 0xfe19);
    range(0xff01, 0xff0f);
    range(0xff61, 0xff9f, 2);
    range(0xffe0, 0xffe6);
    points.push(0x20000, 0x2a6d6, 0x1f600, 0x10ffff);
    const texts = points.map((c) => String.fromCodePoint(c));
    texts.push('a\u00e9b\u4e00c', '\u4e00\u4e01', '\u00a5\u203e');
    const encodings = [...singleByte, ...multiByte, 'ISO-2022-JP', 'UTF-16LE', 'UTF-16BE'];
    return encodings.map((encoding) => [encoding, texts]);
}
