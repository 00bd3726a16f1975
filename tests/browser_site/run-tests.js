#!/usr/bin/env node
// End-to-end tests of the sample site in headless Chromium: `quorvel serve`
// on a temporary copy of site/ (its SQLite database built from menu.sql), the
// pages as the renderers write them and the client scripts that run them.
//
//   node tests/browser_site/run-tests.js
//
// quorvel: $QV_BUILD_DIR/bin/quorvel (default build/bin/quorvel).
// Chromium: $CHROMIUM, else `chromium` (or `chromium-browser`) on PATH.
// Screenshot of the home page: site/screenshot.png when
// QV_SCREENSHOT_TO_SITE=1, else $QV_BUILD_DIR/browser_site/home-page.png.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { REPO, BUILD, startSite, stopSite, openPage, eventually } = require('./harness');

let site;
let work;
let base;

before(async () => {
  site = await startSite();
  ({ work, base } = site);
});

after(() => stopSite(site));

const open = (target, options) => openPage(site, target, options);

// --- the home page: the Main tree drawn three ways ---

const TOP = ['Quorvel demo', 'Trees', 'Guides', 'Administration', 'About'];

const tocItem = (page, text) => page.locator('#toc [role=treeitem]', { has: page.locator(`> .qvfw-toc-row >> text="${text}"`) });
const tocToggle = (page, text) => tocItem(page, text).locator('> .qvfw-toc-row > img.qvfw-toc-toggle');
const visibleToc = (page) => page.$$eval('#toc [role=treeitem]', (els) =>
  els.filter((e) => e.offsetParent !== null).map((e) => e.querySelector('.qvfw-toc-text').textContent));
const menuItem = (page, text) => page.locator('.qvfw-popup:visible [role=menuitem]', { hasText: text });
const openMenus = (page) => page.locator('.qvfw-popup:visible').count();

test('home page: loads without errors, every script, style and image arrives', async () => {
  const { page, response, done } = await open('/');
  assert.equal(response.status(), 200);
  assert.equal(await page.title(), 'Quorvel demo');
  await page.waitForLoadState('networkidle');
  const loaded = await page.evaluate(() => ({
    scripts: [...document.scripts].filter((s) => s.src).map((s) => new URL(s.src).pathname),
    api: [typeof QvFwToc_toc, typeof QvFwTicker_ticker, typeof popUp, typeof startIt],
    broken: [...document.images].filter((i) => !(i.complete && i.naturalWidth)).map((i) => i.src),
    images: [...document.images].length,
    css: getComputedStyle(document.getElementById('ticker')).overflow,
  }));
  assert.deepEqual(loaded.scripts, ['/js/QvFwPopup.js', '/js/QvFwTicker.js', '/js/QvFwToc.js']);
  assert.deepEqual(loaded.api, ['function', 'function', 'function', 'function']);
  assert.deepEqual(loaded.broken, []);
  assert.ok(loaded.images >= 10, `${loaded.images} images`);
  assert.equal(loaded.css, 'hidden', 'site.css applied');
  // The three renderers drew the same tree.
  assert.deepEqual(await visibleToc(page), TOP);
  assert.equal(await page.locator('#ticker .qvfw-ticker-copy').first().locator('.Ticker2FirstLineLink', { hasText: 'Getting started' }).count(), 1);
  await done();
});

test('table of contents: expand and collapse by mouse, kept across a reload', async () => {
  const { page, done } = await open('/');
  await tocToggle(page, 'Guides').click();
  assert.deepEqual(await visibleToc(page), ['Quorvel demo', 'Trees', 'Guides', 'Getting started', "O'Neil & <Co> notes", 'Administration', 'About']);
  assert.equal(await tocItem(page, 'Guides').getAttribute('aria-expanded'), 'true');
  assert.equal(await tocToggle(page, 'Guides').getAttribute('src'), '/images/Minus.gif');
  await tocToggle(page, "O'Neil & <Co> notes").click();
  assert.ok((await visibleToc(page)).includes('Deep link'));
  // Clicking a folder's text toggles it too.
  await tocItem(page, 'Guides').locator('> .qvfw-toc-row > .qvfw-toc-text').click();
  assert.deepEqual(await visibleToc(page), TOP);
  await tocToggle(page, 'Trees').click();
  await page.reload();
  assert.deepEqual(await visibleToc(page), ['Quorvel demo', 'Trees', 'Products (SQLite)', 'Archive (editor file)', 'Staff links', 'Guides', 'Administration', 'About']);

  await page.click('#expand');
  await eventually(() => visibleToc(page).then((t) => t.length), 13, 'expand all');
  await page.click('#collapse');
  await eventually(() => visibleToc(page), ['Quorvel demo'], 'collapse all');
  // A leaf's link is followed.
  await page.click('#expand');
  await eventually(() => visibleToc(page).then((t) => t.length), 13, 'expand all');
  await Promise.all([page.waitForURL(`${base}/about.html`), tocItem(page, 'About').locator('a').click()]);
  await done();
});

test('table of contents: keyboard', async () => {
  const { page, done } = await open('/');
  const focused = () => page.evaluate(() => document.activeElement.querySelector('.qvfw-toc-text')?.textContent);
  await page.focus('#toc [role=treeitem][tabindex="0"]');
  assert.equal(await focused(), 'Quorvel demo');
  const steps = [
    ['ArrowDown', 'Trees'],
    ['ArrowDown', 'Guides'],
    ['ArrowRight', 'Guides'],               // opens it
    ['ArrowRight', 'Getting started'],      // into it
    ['ArrowDown', "O'Neil & <Co> notes"],
    ['Enter', "O'Neil & <Co> notes"],       // a folder opens on Enter
    ['ArrowDown', 'Deep link'],
    ['ArrowLeft', "O'Neil & <Co> notes"],   // a leaf: to its parent
    ['ArrowLeft', "O'Neil & <Co> notes"],   // closes it
    ['End', 'About'],
    ['Home', 'Quorvel demo'],
  ];
  for (const [key, expected] of steps) {
    await page.keyboard.press(key);
    assert.equal(await focused(), expected, `after ${key}`);
  }
  assert.deepEqual(await visibleToc(page), ['Quorvel demo', 'Trees', 'Guides', 'Getting started', "O'Neil & <Co> notes", 'Administration', 'About']);
  await page.keyboard.press('ArrowLeft'); // the root closes
  assert.deepEqual(await visibleToc(page), ['Quorvel demo']);
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('End');
  assert.equal(await focused(), 'About');
  await Promise.all([page.waitForURL(`${base}/about.html`), page.keyboard.press('Enter')]);
  await done();
});

test('popup menu: hover opens the menu and its sub-menus, a click follows the link', async () => {
  const { page, done } = await open('/');
  await page.hover('#opener');
  const top = page.locator('#qvfw-popup-1');
  await top.waitFor({ state: 'visible' });
  assert.deepEqual(await top.locator('[role=menuitem]').allTextContents(), ['Trees', 'Guides', 'Administration', 'About']);
  assert.equal(await top.locator('[role=menuitem] img').first().getAttribute('src'), '/images/folder.gif');
  await menuItem(page, 'Guides').hover();
  await page.locator('#qvfw-popup-1_2').waitFor({ state: 'visible' });
  assert.deepEqual(await page.locator('#qvfw-popup-1_2 [role=menuitem]').allTextContents(), ['Getting started', "O'Neil & <Co> notes"]);
  await menuItem(page, "O'Neil & <Co> notes").hover();
  await page.locator('#qvfw-popup-1_2_2').waitFor({ state: 'visible' });
  assert.equal(await openMenus(page), 3);
  // Another folder of the top menu swaps the sub-menu.
  await menuItem(page, 'Administration').hover();
  await page.locator('#qvfw-popup-1_3').waitFor({ state: 'visible' });
  assert.equal(await openMenus(page), 2);
  await menuItem(page, 'Guides').hover();
  await menuItem(page, "O'Neil & <Co> notes").hover();
  await Promise.all([page.waitForURL(`${base}/about.html#deep`), menuItem(page, 'Deep link').click()]);
  await done();
});

test('popup menu: keyboard, Escape and a click elsewhere close it', async () => {
  const { page, done } = await open('/');
  const focused = () => page.evaluate(() => document.activeElement.textContent);
  await page.focus('#opener');
  await page.keyboard.press('ArrowDown');
  assert.equal(await focused(), 'Trees');
  await page.keyboard.press('ArrowRight');
  assert.equal(await focused(), 'Products (SQLite)');
  await page.keyboard.press('Escape');
  assert.equal(await focused(), 'Trees');
  await page.keyboard.press('Escape');
  assert.equal(await openMenus(page), 0);
  await page.hover('#opener');
  await menuItem(page, 'Guides').hover();
  assert.equal(await openMenus(page), 2);
  await page.mouse.click(850, 650);
  assert.equal(await openMenus(page), 0);
  await done();
});

const tickerOffset = (page) => page.$eval('#ticker .qvfw-ticker-track', (e) => {
  const m = /translate3d\(([-\d.]+)px,\s*([-\d.]+)px/.exec(e.style.transform);
  return m ? Number(m[1]) : 0;
});
async function tickerMoves(page, ms = 300) {
  const a = await tickerOffset(page);
  await page.waitForTimeout(ms);
  return (await tickerOffset(page)) - a;
}

test('ticker: moves left, pauses on hover and moves again after', async () => {
  const { page, done } = await open('/');
  await page.mouse.move(850, 650);
  await page.waitForFunction(() => document.querySelector('#ticker .qvfw-ticker-track').style.transform !== '');
  assert.ok(await tickerMoves(page) < -5, 'moves');
  await page.hover('#ticker .qvfw-ticker-view');
  assert.equal(await tickerMoves(page), 0, 'paused on hover');
  await page.mouse.move(850, 650);
  assert.ok(await tickerMoves(page) < 0, 'moves again');
  // Its links lead to the pages of the tree.
  assert.equal(await page.locator('#ticker .qvfw-ticker-copy:not([aria-hidden]) a[href="/about.html#deep"]').count(), 1);
  await done();
});

// --- logins ---

test('logins: a user whom the access list refuses gets 403, one it admits sees the tree', async () => {
  // Anonymous visitors are asked to log in (a browser without a login to
  // offer cancels the challenge, so ask without one).
  const anonymous = await open('/');
  const challenge = await anonymous.page.request.get(`${base}/tree.asp?name=Products`);
  assert.equal(challenge.status(), 401);
  assert.match(challenge.headers()['www-authenticate'], /^Basic realm="Quorvel"/);
  await anonymous.done();

  const bob = await open('/tree.asp?name=Products', { user: 'bob', allow: ['/tree.asp?name=Products'] });
  assert.equal(bob.response.status(), 403);
  assert.equal(await bob.page.locator('h1').textContent(), 'Access denied');
  assert.match(await bob.page.locator('body').textContent(), /The user bob may not see the tree Products/);
  // The same login sees the trees open to everyone.
  assert.equal((await bob.page.goto(`${base}/tree.asp?name=Archive`)).status(), 200);
  await bob.done();

  // alice is in Staff through Editors: the SQLite tree, read through ODBC.
  const alice = await open('/tree.asp?name=Products', { user: 'alice' });
  assert.equal(alice.response.status(), 200);
  assert.equal(await alice.page.locator('h1').textContent(), 'Tree Products');
  assert.ok(await alice.page.locator('#toc [role=treeitem]').count() > 1);
  assert.ok(await alice.page.locator('#links a').count() > 1);
  await alice.done();
});

test('logins: the administrator sees every tree of the registry drawn, and its debug page', async () => {
  // The login page asks for the login, then shows the list of trees.
  const { page, done } = await open('/login.asp', { user: 'admin' });
  assert.equal(page.url(), `${base}/trees.asp`);
  assert.match(await page.locator('body').textContent(), /Logged in as admin \(administrator\)/);
  const names = await page.$$eval('#trees td:first-child a', (as) => as.map((a) => a.textContent));
  assert.deepEqual(names, ['Main', 'Products', 'Archive', 'Staff']);
  for (const name of names) {
    const started = Date.now();
    assert.equal((await page.goto(`${base}/tree.asp?name=${name}`)).status(), 200, name);
    assert.equal(await page.locator('h1').textContent(), `Tree ${name}`);
    // Legacy editor files are listed as links only (their parent numbers
    // cannot place items in a table of contents).
    if (name === 'Archive') assert.equal(await page.locator('#toc').count(), 0, 'Archive: no table of contents');
    else assert.ok(await page.locator('#toc [role=treeitem]').count() >= 1, `${name}: a table of contents`);
    assert.ok(Date.now() - started < 3000, `${name}: drawn in ${Date.now() - started} ms`);
  }
  // The legacy editor file's links, listed by the page itself.
  await page.goto(`${base}/tree.asp?name=Archive`);
  const outline = await page.$$eval('#links li', (lis) => lis.map((li) => {
    let depth = 0;
    for (let p = li.parentElement; p.id !== 'links'; p = p.parentElement) if (p.tagName === 'LI') depth++;
    return `${depth} ${li.firstChild.textContent.trim()}`;
  }));
  assert.deepEqual(outline, ['0 Old site map', '1 News 2001', '2 Spring', '2 Autumn', '1 Contact']);
  assert.equal((await page.goto(`${base}/debug.asp?name=Main`)).status(), 200);
  assert.match(await page.locator('body').textContent(), /Edit the menu/);
  await done();
});

test('screenshot of the home page', async () => {
  // The ticker stands still, so that every run draws the same picture.
  const { page, done } = await open('/', { reducedMotion: 'reduce' });
  await page.click('#expand');
  await eventually(() => visibleToc(page).then((t) => t.length), 13, 'expand all');
  await page.hover('#opener');
  await menuItem(page, 'Guides').hover();
  await page.locator('#qvfw-popup-1_2').waitFor({ state: 'visible' });
  await page.waitForLoadState('networkidle');
  const file = process.env.QV_SCREENSHOT_TO_SITE === '1'
    ? path.join(REPO, 'site', 'screenshot.png')
    : path.join(BUILD, 'browser_site', 'home-page.png');
  fs.mkdirSync(path.dirname(file), { recursive: true });
  await page.screenshot({ path: file, fullPage: true });
  assert.equal(fs.readFileSync(file).subarray(1, 4).toString(), 'PNG');
  console.log(`# screenshot: ${file}`);
  await done();
});
