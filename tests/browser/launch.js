// Launches Debian's headless Chromium through playwright-core, for both
// browser suites: $CHROMIUM, else `chromium` (or `chromium-browser`) on
// PATH. --no-sandbox only when running as root, where Chromium refuses to
// start without it.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { chromium } = require('playwright-core');

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const file = path.join(dir, name);
      try { fs.accessSync(file, fs.constants.X_OK); return file; } catch { /* next */ }
    }
  }
  throw new Error('no chromium on PATH (set CHROMIUM)');
}

function launchChromium() {
  const args = ['--headless', '--disable-gpu', '--disable-background-networking'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: findChromium(), args });
}

module.exports = { launchChromium };
