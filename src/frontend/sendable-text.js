// Text the phone cannot receive: control characters other than tab, line feed and carriage
// return, the two noncharacters U+FFFE and U+FFFF, and lone surrogates (not encodable as UTF-8).
// The words match the server's and the command line's. No DOM; node imports it for the tests.

function isUnsendable(code) {
  return code <= 0x08 || code === 0x0b || code === 0x0c || (code >= 0x0e && code <= 0x1f) ||
    code === 0xfffe || code === 0xffff || (code >= 0xd800 && code <= 0xdfff);
}

// The first code point of `text` the phone cannot receive, or -1.
function firstUnsendable(text) {
  for (const char of text) {
    const code = char.codePointAt(0);
    if (isUnsendable(code)) return code;
  }
  return -1;
}

function codePointName(code) {
  return 'U+' + code.toString(16).toUpperCase().padStart(4, '0');
}

function escapePointerToken(key) {
  return key.replaceAll('~', '~0').replaceAll('/', '~1');
}

// Code point order, which is the byte order of UTF-8: the order the server's keys come out in.
function byCodePoints(a, b) {
  const left = Array.from(a);
  const right = Array.from(b);
  for (let i = 0; i < Math.min(left.length, right.length); i++) {
    const difference = left[i].codePointAt(0) - right[i].codePointAt(0);
    if (difference !== 0) return difference;
  }
  return left.length - right.length;
}

function findIn(value, pointer) {
  if (typeof value === 'string') {
    const code = firstUnsendable(value);
    return code < 0 ? null : 'Text at ' + pointer + ' contains ' + codePointName(code) + ', which the phone cannot receive';
  }
  if (Array.isArray(value)) {
    for (let i = 0; i < value.length; i++) {
      const found = findIn(value[i], pointer + '/' + i);
      if (found) return found;
    }
    return null;
  }
  if (value !== null && typeof value === 'object') {
    for (const key of Object.keys(value).sort(byCodePoints)) {
      const code = firstUnsendable(key);
      if (code >= 0) return 'A key at ' + pointer + ' contains ' + codePointName(code) + ', which the phone cannot receive';
      const found = findIn(value[key], pointer + '/' + escapePointerToken(key));
      if (found) return found;
    }
  }
  return null;
}

// The first text in `raw` the phone cannot receive, walked depth-first (object members in sorted
// key order, each key before its value), as one message; null when every text can be sent.
export function unsendableTextProblem(raw) {
  return findIn(raw, '');
}
