// For state that settles after a task (links to javascript: URLs run later,
// the ticker moves, menus open on a timer): reads until the value is as
// expected, for up to 3 s, then asserts the last value read.
'use strict';

const assert = require('node:assert/strict');

async function eventually(read, expected, what) {
  const until = Date.now() + 3000;
  let actual;
  do {
    actual = await read();
    try { assert.deepEqual(actual, expected); return; } catch { /* not yet */ }
    await new Promise((r) => setTimeout(r, 25));
  } while (Date.now() < until);
  assert.deepEqual(actual, expected, what);
}

module.exports = { eventually };
