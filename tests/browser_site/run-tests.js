#!/usr/bin/env node
// End-to-end tests of the sample site in headless Chromium: `quorvel serve`
// on a temporary copy of site/ (its SQLite database built from menu.sql), the
// pages as the renderers write them and the client scripts that run them.
//
//   node tests/browser_site/run-tests.js
//
// quorvel: $QV_BUILD_DIR/bin/quorvel (default build/bin/quorvel).
// Chromium: $CHROMIUM, else `chromium` (or `chromium-browser`) on PATH.
// Screenshots of the home page at 1280 and 375 px: site/screenshot.png and
// site/screenshot-phone.png when QV_SCREENSHOT_TO_SITE=1, else
// $QV_BUILD_DIR/browser_site/home-page.png and home-page-phone.png.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { lowContrastTexts } = require('./contrast');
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
// (as the administrator sees it: all but the Staff corner)

const TOP = ['Quorvel demo', 'Trees', 'Guides', 'Administration', 'About'];

const tocItem = (page, text) => page.locator('#toc [role=treeitem]', { has: page.locator(`> .qvfw-toc-row >> text="${text}"`) });
const tocToggle = (page, text) => tocItem(page, text).locator('> .qvfw-toc-row > img.qvfw-toc-toggle');
const visibleToc = (page) => page.$$eval('#toc [role=treeitem]', (els) =>
  els.filter((e) => e.offsetParent !== null).map((e) => e.querySelector('.qvfw-toc-text').textContent));
const menuItem = (page, text) => page.locator('.qvfw-popup:visible [role=menuitem]', { hasText: text });
const openMenus = (page) => page.locator('.qvfw-popup:visible').count();

test('home page: loads without errors, every script, style and image arrives', async () => {
  const { page, response, done } = await open('/', { user: 'admin' });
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
  assert.deepEqual(loaded.scripts, ['/js/QvFwCurrent.js', '/js/QvFwPopup.js', '/js/QvFwTicker.js', '/js/QvFwToc.js']);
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
  const { page, done } = await open('/', { user: 'admin' });
  await tocToggle(page, 'Guides').click();
  assert.deepEqual(await visibleToc(page), ['Quorvel demo', 'Trees', 'Guides', 'Getting started', "O'Neil & <Co> notes", 'Administration', 'About']);
  assert.equal(await tocItem(page, 'Guides').getAttribute('aria-expanded'), 'true');
  assert.equal(await tocToggle(page, 'Guides').getAttribute('src'), '/images/Minus.svg');
  await tocToggle(page, "O'Neil & <Co> notes").click();
  assert.ok((await visibleToc(page)).includes('Deep link'));
  // Clicking a folder's text toggles it too.
  await tocItem(page, 'Guides').locator('> .qvfw-toc-row > .qvfw-toc-text').click();
  assert.deepEqual(await visibleToc(page), TOP);
  await tocToggle(page, 'Trees').click();
  await page.reload();
  assert.deepEqual(await visibleToc(page), ['Quorvel demo', 'Trees', 'Products (SQLite)', 'Archive (editor file)', 'Staff links', 'Main (text file)', 'Guides', 'Administration', 'About']);

  await page.click('#expand');
  await eventually(() => visibleToc(page).then((t) => t.length), 14, 'expand all');
  await page.click('#collapse');
  await eventually(() => visibleToc(page), ['Quorvel demo'], 'collapse all');
  // A leaf's link is followed.
  await page.click('#expand');
  await eventually(() => visibleToc(page).then((t) => t.length), 14, 'expand all');
  await Promise.all([page.waitForURL(`${base}/about.html`), tocItem(page, 'About').locator('a').click()]);
  await done();
});

test('table of contents: keyboard', async () => {
  const { page, done } = await open('/', { user: 'admin' });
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
  const { page, done } = await open('/', { user: 'admin' });
  await page.hover('#opener');
  const top = page.locator('#qvfw-popup-1');
  await top.waitFor({ state: 'visible' });
  assert.deepEqual(await top.locator('[role=menuitem]').allTextContents(), ['Trees', 'Guides', 'Administration', 'About']);
  assert.equal(await top.locator('[role=menuitem] img').first().getAttribute('src'), '/images/folder.svg');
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
  const { page, done } = await open('/', { user: 'admin' });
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
  const { page, done } = await open('/', { user: 'admin' });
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

// --- the Navigator: each visitor's own menu, where they are, the sitemap ---

const EVERYONE = ['Quorvel demo', 'Trees', 'Archive (editor file)', 'Main (text file)', 'Guides', 'Getting started',
  "O'Neil & <Co> notes", 'Deep link', 'About'];
const ADMITTED = {
  alice: { after: { Trees: ['Products (SQLite)'], 'Deep link': ['Staff corner', 'Staff handbook'] } },
  admin: { after: { Trees: ['Products (SQLite)'], 'Archive (editor file)': ['Staff links'], 'Deep link': ['Administration', 'Edit the menu', 'Debug page'] } },
};
function itemsOf(user) {
  const out = [];
  for (const text of EVERYONE) out.push(text, ...((ADMITTED[user]?.after ?? {})[text] ?? []));
  return out;
}
// What the restricted items leave in a page: their texts and links.
const RESTRICTED = { 'Products (SQLite)': '/tree.asp?name=Products', 'Staff links': '/tree.asp?name=Staff',
  'Staff corner': null, 'Staff handbook': '/about.html#staff', Administration: null };
const marked = (page, selector) => page.$$eval(selector, (els) => els.map((e) => e.textContent.trim()));

test('navigator: anonymous, bob, alice and admin each see their own items on the home page, and nothing else', async () => {
  for (const user of [undefined, 'bob', 'alice', 'admin']) {
    const expected = itemsOf(user);
    const { page, response, done } = await open('/', { user });
    const source = await response.text();
    await page.click('#expand');
    await eventually(() => visibleToc(page), expected, `${user}: the table of contents`);
    for (const [text, href] of Object.entries(RESTRICTED)) {
      if (expected.includes(text)) continue;
      assert.ok(!source.includes(text), `${user}: "${text}" is not in the page source`);
      if (href) assert.ok(!source.includes(href), `${user}: ${href} is not in the page source`);
    }
    await page.hover('#opener');
    const top = page.locator('#qvfw-popup-1');
    await top.waitFor({ state: 'visible' });
    assert.deepEqual(await top.locator('[role=menuitem]').allTextContents(),
      expected.filter((t) => ['Trees', 'Guides', 'Staff corner', 'Administration', 'About'].includes(t)), `${user}: the menu`);
    await done();
  }
});

test('navigator: on a deep page its branch is open and marked, and the breadcrumbs lead there', async () => {
  const { page, done } = await open('/tree.asp?name=Main', { user: 'bob' });
  assert.deepEqual(await visibleToc(page), ['Quorvel demo', 'Trees', 'Archive (editor file)', 'Main (text file)', 'Guides', 'About']);
  assert.deepEqual(await marked(page, '#toc [aria-current="page"]'), ['Main (text file)']);
  assert.equal(await tocItem(page, 'Trees').getAttribute('aria-expanded'), 'true');
  assert.equal(await tocItem(page, 'Guides').getAttribute('aria-expanded'), 'false');
  const crumbs = await page.$$eval('nav[aria-label="Breadcrumb"] li', (lis) => lis.map((li) => [
    li.textContent, li.querySelector('a')?.getAttribute('href') ?? null, li.getAttribute('aria-current')]));
  assert.deepEqual(crumbs, [['Quorvel demo', '/', null], ['Trees', null, null], ['Main (text file)', null, 'page']]);
  const ld = JSON.parse(await page.$eval('script[type="application/ld+json"]', (s) => s.textContent));
  assert.equal(ld['@type'], 'BreadcrumbList');
  assert.deepEqual(ld.itemListElement.map((e) => [e.position, e.name, e.item]),
    [[1, 'Quorvel demo', `${base}/`], [2, 'Trees', undefined], [3, 'Main (text file)', `${base}/tree.asp?name=Main`]]);
  await done();
});

test('navigator: /sitemap.asp is well-formed XML of the public pages, /tree.json.asp the visitor\'s tree as JSON', async () => {
  const { page, done } = await open('/', { user: 'alice' });
  const sitemap = await page.goto(`${base}/sitemap.asp`);
  assert.equal(sitemap.status(), 200);
  assert.match(sitemap.headers()['content-type'], /^application\/xml/);
  const xml = await sitemap.text();
  execFileSync('xmllint', ['--noout', '-'], { input: xml }); // throws when it is not well-formed
  assert.deepEqual([...xml.matchAll(/<loc>([^<]*)<\/loc>/g)].map((m) => m[1]),
    [`${base}/`, `${base}/tree.asp?name=Archive`, `${base}/tree.asp?name=Main`, `${base}/about.html`]);

  const json = await page.goto(`${base}/tree.json.asp?name=Main`);
  assert.match(json.headers()['content-type'], /^application\/json/);
  const texts = [];
  for (const stack = [JSON.parse(await json.text())]; stack.length;) {
    const node = stack.pop();
    texts.push(node.text);
    stack.push(...[...node.children].reverse());
  }
  assert.deepEqual(texts, itemsOf('alice'));
  await done();
});

// --- links from trees ---

test('tree page: only http, https, mailto and relative addresses become links; a click on the others runs no script', async () => {
  // A tree of hostile and harmless addresses, added to the registry for this test.
  const ini = path.join(work.site, 'quorvel.ini');
  const registry = fs.readFileSync(ini);
  const lines = [
    ['script', 'javascript:alert(1)'],
    ['script upper case', 'JavaScript:alert(2)'],
    ['script after blanks', '  javascript:alert(3)'],
    ['script with a tab', 'java\tscript:alert(4)'],
    ['script with a CR', 'java\rscript:alert(5)'],
    ['script after a control character', '\x01javascript:alert(6)'],
    ['data', 'data:text/html,<script>alert(7)</script>'],
    ['vbscript', 'vbscript:msgbox(8)'],
    ['web', 'https://example.com/'],
    ['web upper case', 'HTTP://example.com/a'],
    ['mail', 'mailto:someone@example.com'],
    ['page', '/about.html#deep'],
    ['relative', 'about.html'],
    ['query', '?name=Main'],
  ];
  fs.writeFileSync(path.join(work.site, 'data', 'links.txt'),
    ['0;Links;;;;;;YES;;', ...lines.map(([text, href]) => `1;${text};${href};;;;;;;`)].join('\r\n'));
  fs.appendFileSync(ini, '\r\n[Links]\r\nDataSource=TEXT\r\nFilePathName=/data/links.txt\r\nDomain=QUORVEL\r\n');
  try {
    const { page, done } = await open('/tree.asp?name=Links');
    const dialogs = [];
    page.on('dialog', (d) => { dialogs.push(d.message()); d.dismiss(); });
    const links = await page.$$eval('#links a', (as) => as.map((a) => [a.textContent, a.getAttribute('href')]));
    assert.deepEqual(links, [['web', 'https://example.com/'], ['web upper case', 'HTTP://example.com/a'],
      ['mail', 'mailto:someone@example.com'], ['page', '/about.html#deep'], ['relative', 'about.html'], ['query', '?name=Main']]);
    const texts = await page.$$eval('#links > li > ul > li', (lis) => lis.map((li) => li.textContent));
    assert.deepEqual(texts, lines.map(([text]) => text), 'every item is listed, as a link or as text');
    // Clicks on the refused items, in the list and in the table of contents.
    for (const [text] of lines.slice(0, 8)) {
      await page.locator('#links li', { hasText: new RegExp(`^${text}$`) }).click();
      await page.locator('#toc .qvfw-toc-text', { hasText: new RegExp(`^${text}$`) }).click();
    }
    await page.waitForTimeout(300);
    assert.deepEqual(dialogs, [], 'no script ran');
    assert.equal(page.url(), `${base}/tree.asp?name=Links`);
    await done();
  } finally {
    fs.writeFileSync(ini, registry);
  }
});

// --- the look: type, contrast and layout at a phone's and a desktop's width ---

const WIDTHS = [375, 1280];

// The home page with its table of contents expanded and a menu and sub-menu
// open (the current item highlighted), so that every kind of row is on the
// screen. By keyboard, the same at every width (on a phone's the sub-menu
// opens below its folder).
async function openEverything(page) {
  await page.click('#expand');
  // Every item this visitor may see, open.
  await eventually(() => page.$$eval('#toc [role=treeitem]', (els) => els.every((e) => e.offsetParent !== null)), true, 'expand all');
  await page.focus('#opener');
  for (const key of ['ArrowDown', 'ArrowDown', 'ArrowRight']) await page.keyboard.press(key);
  await page.locator('#qvfw-popup-1_2').waitFor({ state: 'visible' });
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Getting started');
}

test('look: every page fits 375 and 1280 px, its type readable and in AA contrast', async () => {
  const pages = [['/'], ['/', 'admin'], ['/about.html'], ['/trees.asp'], ['/trees.asp', 'admin'],
    ['/tree.asp?name=Products', 'alice'], ['/tree.asp?name=Archive', 'bob'], ['/debug.asp?name=Main', 'admin'],
    ['/debug.asp?name=Products', 'admin'], ['/debug.asp?name=Archive', 'admin'], ['/edit.asp?name=Main', 'admin'],
    ['/tree.asp?name=Staff', 'bob']];
  for (const width of WIDTHS) {
    // A phone's width as a phone has it: touch, and the page laid out to the
    // width it asks for.
    const device = width < 500 ? { hasTouch: true, isMobile: true } : {};
    for (const [target, user] of pages) {
      const what = `${target} (${user ?? 'anonymous'}) at ${width} px`;
      const { page, done } = await open(target, { user, viewport: { width, height: 800 }, ...device, allow: ['/tree.asp?name=Staff'] });
      await page.waitForLoadState('networkidle');
      if (target === '/') await openEverything(page);
      assert.equal(await page.evaluate(() => document.querySelector('meta[name=viewport]')?.content),
        'width=device-width, initial-scale=1', what);
      const [scrollWidth, viewport] = await page.evaluate(() => [document.documentElement.scrollWidth, innerWidth]);
      assert.ok(scrollWidth <= viewport, `${what}: ${scrollWidth} px wide, no horizontal scrolling`);
      // What may still be too wide scrolls inside its own box.
      const boxes = await page.$$eval('.debug-report, .table-scroll', (els) => els.map((e) => getComputedStyle(e).overflowX));
      assert.ok(boxes.every((o) => o === 'auto'), `${what}: ${boxes}`);
      assert.deepEqual(await page.evaluate(lowContrastTexts), [], `${what}: texts below AA contrast or too small`);
      await done();
    }
  }
});

test('look: rows of one height, the ticker fits its box, and the site has a favicon', async () => {
  for (const width of WIDTHS) {
    const { page, done } = await open('/', { viewport: { width, height: 800 } });
    await page.waitForLoadState('networkidle');
    const box = await page.evaluate(() => {
      const rect = (s) => document.querySelector(s).getBoundingClientRect().toJSON();
      return { ticker: rect('#ticker'), inner: document.getElementById('ticker').clientHeight, view: rect('#ticker .qvfw-ticker-view'),
        copy: rect('#ticker .qvfw-ticker-copy'), button: rect('#ticker .qvfw-ticker-pause') };
    });
    const { ticker, view, copy, button } = box;
    assert.ok(button.width > 0 && button.left >= ticker.left && button.right <= ticker.right &&
      button.top >= ticker.top && button.bottom <= ticker.bottom, `${width} px: pause button inside the ticker ${JSON.stringify(box)}`);
    assert.ok(Math.abs(box.inner - view.height) <= 1, `${width} px: no empty band under the ticker ${JSON.stringify(box)}`);
    assert.ok(copy.height <= view.height, `${width} px: the ticker's texts are not cut off ${JSON.stringify(box)}`);

    await openEverything(page);
    const heights = (selector) => page.$$eval(selector, (els) => [...new Set(els.filter((e) => e.offsetParent !== null)
      .map((e) => Math.round(e.getBoundingClientRect().height)))]);
    const menuRows = await heights('.qvfw-popup:not([hidden]) .qvfw-popup-item');
    assert.equal(menuRows.length, 1, `${width} px: menu rows of one height (folders and leaves): ${menuRows}`);
    const tocRows = await heights('#toc .qvfw-toc-row');
    assert.equal(tocRows.length, 1, `${width} px: table of contents rows of one height: ${tocRows}`);
    await done();
  }
  const home = await open('/');
  const icon = await home.page.request.get(`${base}/favicon.ico`);
  assert.equal(icon.status(), 200);
  assert.equal(icon.headers()['content-type'], 'image/vnd.microsoft.icon');
  assert.deepEqual([...(await icon.body()).subarray(0, 4)], [0, 0, 1, 0]);
  await home.done();
});

// Before the editor test changes the Main tree.
test('screenshots of the home page at a desktop\'s and a phone\'s width', async () => {
  const shots = [
    // A desktop: the table of contents expanded, a menu and its sub-menu open.
    { width: 1280, height: 800, site: 'screenshot.png', build: 'home-page.png', menu: true },
    // A phone: the page as it first shows, the table of contents expanded.
    { width: 375, height: 812, site: 'screenshot-phone.png', build: 'home-page-phone.png', menu: false, phone: true },
  ];
  for (const shot of shots) {
    // The ticker stands still, so that every run draws the same picture.
    const { page, done } = await open('/', { user: 'admin', reducedMotion: 'reduce', viewport: { width: shot.width, height: shot.height },
      ...(shot.phone ? { hasTouch: true, isMobile: true } : {}) });
    await page.click('#expand');
    await eventually(() => visibleToc(page).then((t) => t.length), 14, 'expand all');
    if (shot.menu) {
      await page.hover('#opener');
      await menuItem(page, 'Guides').hover();
      await page.locator('#qvfw-popup-1_2').waitFor({ state: 'visible' });
    }
    await page.waitForLoadState('networkidle');
    const file = process.env.QV_SCREENSHOT_TO_SITE === '1'
      ? path.join(REPO, 'site', shot.site)
      : path.join(BUILD, 'browser_site', shot.build);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    await page.screenshot({ path: file, fullPage: true });
    assert.equal(fs.readFileSync(file).subarray(1, 4).toString(), 'PNG');
    console.log(`# screenshot: ${file}`);
    await done();
  }
});

