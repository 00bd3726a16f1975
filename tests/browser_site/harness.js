// The set-up that the site's browser suites share: `quorvel serve` on a
// temporary copy of site/ (its demo trees as shipped), headless
// Chromium, and pages opened in a fresh context that collects every error.
'use strict';

const assert = require('node:assert/strict');
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { launchChromium } = require('../browser/launch');
const { eventually } = require('../browser/eventually');

const REPO = path.resolve(__dirname, '..', '..');
const BUILD = path.resolve(process.env.QV_BUILD_DIR || path.join(REPO, 'build'));
const QUORVEL = path.join(BUILD, 'bin', 'quorvel');

// A copy of the sample site with its demo trees as shipped (the copy's own
// reset script makes them from the pristine sources), served on a free port.
function copySite() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-e2e-'));
  const site = path.join(dir, 'site');
  fs.cpSync(path.join(REPO, 'site'), site, { recursive: true });
  fs.rmSync(path.join(site, 'data', 'menu.db'), { force: true });
  execFileSync(path.join(site, 'tools', 'reset-demo.sh'), { stdio: 'ignore' });
  return { dir, site };
}

function serve(site) {
  const env = { ...process.env };
  const odbc = path.join(REPO, 'scripts', 'odbc');
  if (fs.existsSync(odbc)) env.ODBCSYSINI = odbc; // the drivers' logs off
  const child = spawn(QUORVEL, ['serve', '--root', site, '--directory', path.join(site, 'directory.ini'),
    '--users', path.join(site, 'users.htpasswd'), '--listen', '127.0.0.1:0', '--threads', '4'],
  { env, stdio: ['ignore', 'pipe', 'pipe'] });
  // Killed from outside (a time limit): take the server and the copy along.
  for (const signal of ['SIGTERM', 'SIGINT']) {
    process.once(signal, () => {
      child.kill('SIGKILL');
      fs.rmSync(path.dirname(site), { recursive: true, force: true });
      process.exit(128 + os.constants.signals[signal]);
    });
  }
  let out = '';
  let log = '';
  child.stderr.on('data', (d) => { log += d; });
  const url = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`quorvel serve did not start: ${out}${log}`)), 10000);
    child.stdout.on('data', (d) => {
      out += d;
      const m = / at (http:\/\/127\.0\.0\.1:\d+)\/?/.exec(out);
      if (m) { clearTimeout(timer); resolve(m[1]); }
    });
    child.on('exit', (code) => { clearTimeout(timer); reject(new Error(`quorvel serve exited (${code}): ${out}${log}`)); });
    child.on('error', (e) => { clearTimeout(timer); reject(e); });
  });
  return {
    url,
    log: () => log,
    stop: () => new Promise((resolve) => {
      if (child.exitCode !== null) return resolve();
      child.on('exit', resolve);
      child.kill('SIGINT');
    }),
  };
}

// The site copied (after `prepare(site)` changed the copy, when given),
// served, and a browser: { browser, server, work: { dir, site }, base }.
async function startSite(prepare) {
  assert.ok(fs.existsSync(QUORVEL), `${QUORVEL} is missing: build first (or set QV_BUILD_DIR)`);
  const work = copySite();
  if (prepare) prepare(work.site);
  const server = serve(work.site);
  const base = await server.url;
  const browser = await launchChromium();
  return { browser, server, work, base };
}

async function stopSite(s) {
  await s?.browser?.close();
  await s?.server?.stop();
  if (s?.work) fs.rmSync(s.work.dir, { recursive: true, force: true });
}

const USERS = { admin: 'admin-demo', alice: 'alice-demo', bob: 'bob-demo' };

// A fresh context (own storage, own login) per test. Script errors, console
// errors and requests for the site's files that fail or are refused are
// collected; done() asserts there were none (`allow` lists the URLs a test
// expects to be refused).
async function openPage({ browser, base }, target, { user, allow = [], ...contextOptions } = {}) {
  const context = await browser.newContext({
    viewport: { width: 900, height: 700 },
    ...(user ? { httpCredentials: { username: user, password: USERS[user] } } : {}),
    ...contextOptions,
  });
  const page = await context.newPage();
  const errors = [];
  const allowed = (url) => allow.some((a) => url.endsWith(a));
  page.on('pageerror', (e) => errors.push(`page error: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() !== 'error') return;
    // A refused response is reported below with its URL.
    if (/Failed to load resource/.test(m.text())) return;
    errors.push(`console: ${m.text()}`);
  });
  page.on('requestfailed', (r) => {
    // Aborted: the page went on to another page (or the answer was a download)
    // before the request ended. A missing or refused file is seen below.
    const why = r.failure()?.errorText;
    if (why !== 'net::ERR_ABORTED' && !allowed(r.url())) errors.push(`failed: ${r.url()} ${why}`);
  });
  page.on('response', (r) => {
    // 401 is the login challenge that the context answers.
    if (r.status() >= 400 && r.status() !== 401 && !allowed(r.url())) {
      errors.push(`HTTP ${r.status()}: ${r.url()}`);
    }
  });
  // A login first: the browser then sends it with every request, also to
  // pages that would not ask for it.
  if (user) await page.goto(`${base}/login.asp`);
  const response = await page.goto(base + target);
  return {
    page,
    response,
    errors,
    async done() {
      await context.close();
      assert.deepEqual(errors, [], 'errors on the page');
    },
  };
}

module.exports = { REPO, BUILD, USERS, startSite, stopSite, openPage, eventually };
