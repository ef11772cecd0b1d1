// Pages longer than the text the tool holds while it looks for the base
// (html::DocumentLinks::kHoldLimit, 1 MiB), so that it reads on, and again
// from the start: a base at the very end, "<base" where no base is (a
// comment, a script, an attribute value), a value longer than a read block,
// and the same in windows-1252 and UTF-16. [name, content type, bytes].

function filler(bytes, tag) {
    const parts = [];
    let size = 0;
    for (let i = 0; size < bytes; ++i) {
        const part = `<p>Paragraph ${i} <a href="${tag}/${i}.html?q=é#${i}">link</a> <img src="/i/${i}.png"></p>\n`;
        parts.push(part);
        size += part.length;
    }
    return parts.join('');
}

const head = (meta) => `<!doctype html>\n<html><head>${meta}<title>long</title></head>\n<body>\n`;
const megabytes = 1.3 * (1 << 20);

export function longPages() {
    const utf8 = (text) => Buffer.from(text, 'utf8');
    const pages = [
        ['long-base-at-the-end.html', 'text/html; charset=utf-8',
            utf8(head('') + filler(megabytes, 'a') + '<base href="http://late.test/d/">\n<a href="last">last</a>\n')],
        ['long-base-in-comment.html', 'text/html; charset=utf-8',
            utf8(head('') + filler(megabytes, 'b') + '<!-- <base href="http://comment.test/"> -->\n' +
                '<script>var s = "<base href=\'http://script.test/\'>";</script>\n' +
                '<a title="<base href=http://title.test/>" href="not-based">x</a>\n')],
        ['long-base-after-comment.html', 'text/html; charset=utf-8',
            utf8(head('') + filler(megabytes, 'c') + '<!-- <base href="http://comment.test/"> -->\n' +
                filler(100000, 'd') + '<BASE HREF="http://real.test/r/">\n')],
        ['long-value.html', 'text/html; charset=utf-8',
            utf8(head('') + '<a href="x?' + 'v&amp;é'.repeat(60000) + '">long</a>\n' +
                "<img src='" + '/seg'.repeat(100000) + "'>\n" + '<a href="after">after</a>\n')],
    ];
    const latin = head('<meta charset="windows-1252">') + filler(megabytes, 'e') + '<base href="http://latin.test/?é">\n';
    pages.push(['long-windows-1252.html', 'text/html', Buffer.from(latin, 'latin1')]);
    const wide = head('') + filler(megabytes / 2, 'f') + '<base href="http://wide.test/w/">\n';
    pages.push(['long-utf-16le.html', 'text/html', Buffer.from(`\ufeff${wide}`, 'utf16le')]);
    return pages;
}
