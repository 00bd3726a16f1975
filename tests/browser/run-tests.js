#!/usr/bin/env node
// Browser tests of the client scripts (table of contents, popup menus,
// ticker) in headless Chromium, against the fixture pages.
//
//   node tests/browser/run-tests.js
//
// Chromium: $CHROMIUM, else `chromium` (or `chromium-browser`) on PATH.
// Screenshot: $QV_SCREENSHOT, else build/browser/fixture-page.png.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { launchChromium } = require('./launch');
const { eventually } = require('./eventually');
const { start } = require('./server');
const { execFileSync } = require('node:child_process');
const { bigPage } = require('./big-fixture');
const { SVG_ICONS } = require('./make-icons');

const REPO = path.resolve(__dirname, '..', '..');
const QUORVEL = path.join(path.resolve(process.env.QV_BUILD_DIR || path.join(REPO, 'build')), 'bin', 'quorvel');

// A fixture page as the renderers write it: `quorvel page` on the .asp beside it.
const rendered = (name) => () => execFileSync(QUORVEL, ['page', path.join(__dirname, 'fixtures', name),
  '--root', path.join(__dirname, 'fixtures')]);


let browser;
let site;

function withCurrentPage(hint) {
  const page = fs.readFileSync(path.join(__dirname, 'fixtures', 'index.html'), 'utf8');
  return page.replace('<HEAD>', `<HEAD>\n${hint}<SCRIPT SRC="/js/QvFwCurrent.js"></SCRIPT>`);
}

before(async () => {
  browser = await launchChromium();
  site = await start({
    mounts: [
      { prefix: '/fixtures', dir: path.join(__dirname, 'fixtures') },
      { prefix: '/', dir: path.join(REPO, 'site') },
    ],
    routes: {
      '/fixtures/big.html': () => bigPage(1000),
      '/fixtures/script-texts.html': rendered('script-texts.asp'),
      // The fixture page told that Gizmo is the current page, and the same
      // page without a hint at Widgets' address, so the location decides.
      '/fixtures/current.html': () => withCurrentPage('<META NAME="qv-current-page" CONTENT="gizmo.htm">'),
      '/fixtures/widgets.htm': () => withCurrentPage(''),
      '/fixtures/no-current.html': () => withCurrentPage('<META NAME="qv-current-page" CONTENT="">'),
      // The fixture page laid out for a phone's width, as a mobile browser
      // does only when the page asks for it.
      '/fixtures/phone.html': () => fs.readFileSync(path.join(__dirname, 'fixtures', 'index.html'), 'utf8')
        .replace('<HEAD>', '<HEAD>\n<META NAME="viewport" CONTENT="width=device-width, initial-scale=1">'),
    },
  });
});

after(async () => {
  await browser?.close();
  await site?.close();
});

// A fresh context (own storage) per test; script errors fail the test.
async function open(file, contextOptions = {}, initScript = null) {
  const context = await browser.newContext({ viewport: { width: 900, height: 700 }, ...contextOptions });
  if (initScript) await context.addInitScript(initScript);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => { if (m.type() === 'error' && !/Failed to load resource/.test(m.text())) errors.push(m.text()); });
  await page.goto(`${site.url}/fixtures/${file}`);
  return {
    page,
    errors,
    async done() {
      await context.close();
      assert.deepEqual(errors, [], 'script errors on the page');
    },
  };
}

// --- table of contents ---

const marked = (page, selector) => page.$$eval(selector, (els) => els.map((e) => e.textContent.trim()));

test('current page: the table of contents opens and marks its branch, the menu marks the trail', async () => {
  for (const [file, current, trail] of [
    ['current.html', 'Gizmo', ['Products', 'Gadgets', 'Gizmo']],
    ['widgets.htm', 'Widgets', ['Products', 'Widgets']],
  ]) {
    const { page, done } = await open(file);
    const visible = await page.$$eval('#toc [role=treeitem]', (els) =>
      els.filter((e) => e.offsetParent !== null).map((e) => e.querySelector('.qvfw-toc-text').textContent));
    assert.ok(visible.includes(current), `${file}: ${current} is shown`);
    assert.deepEqual(await marked(page, '#toc [aria-current="page"]'), [current], file);
    assert.equal(await page.$eval('#toc [role=treeitem][tabindex="0"] .qvfw-toc-text', (e) => e.textContent), current);
    const expanded = await page.$$eval('#toc [aria-expanded="true"] > .qvfw-toc-row .qvfw-toc-text', (els) => els.map((e) => e.textContent));
    assert.deepEqual(expanded, ['Home', ...trail.slice(0, -1)], `${file}: only the trail is open`);

    await page.hover('#opener');
    for (const [i, text] of trail.entries()) {
      const item = page.locator('.qvfw-popup [role=menuitem]', { hasText: text });
      await item.waitFor({ state: 'visible' });
      assert.match(await item.getAttribute('class'), /qvfw-popup-trail/, text);
      if (i < trail.length - 1) await item.hover();
    }
    assert.deepEqual(await marked(page, '.qvfw-popup [aria-current="page"]'), [current]);
    assert.deepEqual((await marked(page, '.qvfw-popup .qvfw-popup-trail')).sort(), [...trail].sort());
    await done();
  }
  // An empty hint: the page has no current item, nothing is marked.
  const { page, done } = await open('no-current.html');
  assert.deepEqual(await marked(page, '[aria-current]'), []);
  await page.hover('#opener');
  await page.locator('#qvfw-popup-1').waitFor({ state: 'visible' });
  assert.equal(await page.locator('.qvfw-popup-trail').count(), 0);
  await done();
});

const item = (page, text) => page.locator('[role=treeitem]', { has: page.locator(`> .qvfw-toc-row >> text="${text}"`) });
const visibleTexts = (page, scope = '#toc') => page.$$eval(`${scope} [role=treeitem]`, (els) =>
  els.filter((e) => e.offsetParent !== null).map((e) => e.querySelector('.qvfw-toc-text').textContent));
const toggleSrc = (loc) => loc.locator('> .qvfw-toc-row > img.qvfw-toc-toggle').getAttribute('src');

test('table of contents: first display, roles, texts and icons', async () => {
  const { page, done } = await open('index.html');
  // Expand level 1: the root is open, its folders closed.
  assert.deepEqual(await visibleTexts(page), ['Home', 'Guide', 'Products', "O'Neil & <Co>"]);
  assert.equal(await page.locator('#toc [role=tree]').count(), 1);
  assert.equal(await item(page, 'Home').getAttribute('aria-expanded'), 'true');
  assert.equal(await item(page, 'Products').getAttribute('aria-expanded'), 'false');
  assert.equal(await item(page, 'Guide').getAttribute('aria-expanded'), null);
  assert.equal(await toggleSrc(item(page, 'Home')), '/images/Minus2.gif');
  assert.equal(await toggleSrc(item(page, 'Products')), '/images/Plus.gif');
  // Lines: a leaf with siblings after it, the last leaf.
  assert.equal(await item(page, 'Guide').locator('> .qvfw-toc-row > img').first().getAttribute('src'), '/images/Line2.gif');
  assert.equal(await item(page, "O'Neil & <Co>").locator('> .qvfw-toc-row > img').first().getAttribute('src'), '/images/Line3.gif');
  // The item text is shown as text; links and classes are the page's.
  const guide = item(page, 'Guide').locator('a');
  assert.equal(await guide.getAttribute('href'), 'guide.htm');
  assert.equal(await guide.getAttribute('target'), 'main');
  assert.match(await guide.getAttribute('class'), /\bQvFwToc1ItemLink\b/);
  assert.match(await item(page, 'Products').locator('.qvfw-toc-text').getAttribute('class'), /\bQvFwToc1ItemFolderNoLink\b/);
  // One tab stop in the tree.
  assert.deepEqual(await page.$$eval('#toc [tabindex="0"]', (els) => els.map((e) => e.getAttribute('role'))), ['treeitem']);
  await done();
});

test('table of contents: expand and collapse by mouse, expandAll and collapseAll', async () => {
  const { page, done } = await open('index.html');
  const products = item(page, 'Products');
  await products.locator('> .qvfw-toc-row > img.qvfw-toc-toggle').click();
  assert.deepEqual(await visibleTexts(page), ['Home', 'Guide', 'Products', 'Widgets', 'Gadgets', "O'Neil & <Co>"]);
  assert.equal(await toggleSrc(products), '/images/Minus.gif');
  assert.equal(await products.locator('> .qvfw-toc-row > img').nth(1).getAttribute('src'), '/images/FolderExp.gif');
  // Under Products, which has a sibling after it, the line goes on.
  assert.equal(await item(page, 'Gadgets').locator('> .qvfw-toc-row > img').first().getAttribute('src'), '/images/Line1.gif');
  assert.equal(await toggleSrc(item(page, 'Gadgets')), '/images/Plus1.gif');
  // Clicking a folder's text toggles it too.
  await products.locator('> .qvfw-toc-row > .qvfw-toc-text').click();
  assert.deepEqual(await visibleTexts(page), ['Home', 'Guide', 'Products', "O'Neil & <Co>"]);

  await page.click('#expand');
  await eventually(() => visibleTexts(page), ['Home', 'Guide', 'Products', 'Widgets', 'Gadgets', 'Gizmo', "O'Neil & <Co>"]);
  await page.click('#collapse');
  await eventually(() => visibleTexts(page), ['Home']);
  assert.equal(await toggleSrc(item(page, 'Home')), '/images/Plus2.gif');
  await done();
});

test('table of contents: keyboard', async () => {
  const { page, done } = await open('index.html');
  const focused = () => page.evaluate(() => document.activeElement.querySelector('.qvfw-toc-text')?.textContent);
  await item(page, 'Home').focus();
  const steps = [
    ['ArrowDown', 'Guide'],
    ['ArrowDown', 'Products'],
    ['ArrowRight', 'Products'],  // opens it
    ['ArrowRight', 'Widgets'],   // into it
    ['ArrowDown', 'Gadgets'],
    ['ArrowDown', "O'Neil & <Co>"],
    ['ArrowUp', 'Gadgets'],
    ['ArrowLeft', 'Products'],   // Gadgets is closed: to its parent
    ['ArrowLeft', 'Products'],   // closes it
    ['ArrowDown', "O'Neil & <Co>"],
    ['Home', 'Home'],
    ['End', "O'Neil & <Co>"],
  ];
  for (const [key, expected] of steps) {
    await page.keyboard.press(key);
    assert.equal(await focused(), expected, `after ${key}`);
  }
  assert.deepEqual(await visibleTexts(page), ['Home', 'Guide', 'Products', "O'Neil & <Co>"]);
  assert.equal(await page.$$eval('#toc [tabindex="0"]', (els) => els.length), 1);
  // Enter toggles a folder and follows an item's link.
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('Enter');
  assert.equal(await item(page, 'Products').getAttribute('aria-expanded'), 'true');
  await page.keyboard.press('ArrowDown');
  assert.equal(await focused(), 'Widgets');
  await Promise.all([page.waitForURL(/\/fixtures\/widgets\.htm$/), page.keyboard.press('Enter')]);
  await done();
});

test('table of contents: open folders are kept across page loads, per tree', async () => {
  const { page, done } = await open('index.html');
  await item(page, 'Products').locator('> .qvfw-toc-row > img.qvfw-toc-toggle').click();
  await item(page, 'Gadgets').locator('> .qvfw-toc-row > img.qvfw-toc-toggle').click();
  await page.reload();
  assert.deepEqual(await visibleTexts(page), ['Home', 'Guide', 'Products', 'Widgets', 'Gadgets', 'Gizmo', "O'Neil & <Co>"]);
  // The other page's tree, also named myToc1, keeps its own state.
  await page.goto(`${site.url}/fixtures/second.html`);
  assert.deepEqual(await visibleTexts(page), ['Fiction', 'Science']);
  await page.goBack();
  await page.click('#collapse');
  await eventually(() => visibleTexts(page), ['Home']);
  await page.reload();
  assert.deepEqual(await visibleTexts(page), ['Home']);
  await done();
});

test('table of contents: blocked storage does not break it', async () => {
  const blockStorage = () => {
    for (const name of ['localStorage', 'sessionStorage']) {
      Object.defineProperty(window, name, { get() { throw new DOMException('blocked', 'SecurityError'); } });
    }
  };
  const { page, done } = await open('index.html', {}, blockStorage);
  await item(page, 'Products').locator('> .qvfw-toc-row > img.qvfw-toc-toggle').click();
  assert.equal(await item(page, 'Products').getAttribute('aria-expanded'), 'true');
  await page.click('#expand');
  await eventually(() => visibleTexts(page).then((t) => t.length), 7);
  await page.reload();
  assert.deepEqual(await visibleTexts(page), ['Home', 'Guide', 'Products', "O'Neil & <Co>"]);
  await done();
});

test('table of contents: root hidden, expand level 0, and an empty tree', async () => {
  const { page, done } = await open('second.html');
  // Without the root its children are the top level, all closed.
  assert.deepEqual(await visibleTexts(page), ['Fiction', 'Science']);
  assert.equal(await item(page, 'Fiction').getAttribute('aria-level'), '1');
  await item(page, 'Fiction').focus();
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  assert.deepEqual(await visibleTexts(page), ['Fiction', 'Novels', 'Poems', 'Science']);
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Science');
  await page.keyboard.press('Home');
  assert.equal(await page.evaluate(() => document.activeElement.querySelector('.qvfw-toc-text').textContent), 'Fiction');
  await page.keyboard.press('ArrowLeft'); // top level: closes, nothing above
  assert.deepEqual(await visibleTexts(page), ['Fiction', 'Science']);
  // A node's own icon, named without a folder, is taken from iconPath.
  await page.evaluate(() => myToc1.expandAll());
  assert.equal(await item(page, 'Physics').locator('> .qvfw-toc-row > img').last().getAttribute('src'), '/images/item.gif');
  assert.equal(await item(page, 'Poems').locator('> .qvfw-toc-row > img').last().getAttribute('src'), '/images/Item.gif');
  // The empty tree draws nothing and raises nothing.
  assert.equal(await page.locator('#toc-empty .qvfw-toc').count(), 1);
  assert.equal(await page.locator('#toc-empty [role=treeitem]').count(), 0);
  await done();
});

// --- popup menus ---

const menuItem = (page, text) => page.locator('.qvfw-popup:visible [role=menuitem]', { hasText: text });
const openMenus = (page) => page.locator('.qvfw-popup:visible').count();

test('popup menu: hover opens menus and sub-menus, a click follows the link', async () => {
  const { page, done } = await open('index.html');
  await page.hover('#opener');
  const top = page.locator('#qvfw-popup-1');
  await top.waitFor({ state: 'visible' });
  assert.deepEqual(await top.locator('[role=menuitem]').allTextContents(), ['Guide', 'Products', "O'Neil & <Co>"]);
  assert.equal(await page.getAttribute('#opener', 'aria-expanded'), 'true');
  // The icon markup of the labels is kept, the encoded text shown as text.
  assert.equal(await top.locator('[role=menuitem] img').first().getAttribute('src'), '/images/item.gif');
  assert.equal(await menuItem(page, 'Guide').getAttribute('target'), 'main');
  assert.match(await menuItem(page, 'Guide').getAttribute('class'), /\bQvFwPopup1ItemLink\b/);
  assert.match(await menuItem(page, 'Products').getAttribute('class'), /\bQvFwPopup1ITEMFOLDERNOLINK\b/);
  // The menu drops below its opener.
  const o = await page.locator('#opener').boundingBox();
  const m = await top.boundingBox();
  assert.ok(Math.abs(m.y - (o.y + o.height)) <= 1 && Math.abs(m.x - o.x) <= 1, JSON.stringify({ o, m }));

  await menuItem(page, 'Products').hover();
  assert.match(await menuItem(page, 'Products').getAttribute('class'), /\bQvFwPopup1ItemHilight\b/);
  await page.locator('#qvfw-popup-1_2').waitFor({ state: 'visible' });
  assert.equal(await menuItem(page, 'Products').locator('img').last().getAttribute('src'), '/images/next.gif');
  await menuItem(page, 'Gadgets').hover();
  await page.locator('#qvfw-popup-1_2_2').waitFor({ state: 'visible' });
  assert.equal(await openMenus(page), 3);
  // Moving back to a leaf of the top menu closes the sub-menus.
  await menuItem(page, 'Guide').hover();
  assert.equal(await openMenus(page), 1);
  await menuItem(page, 'Products').hover();
  await menuItem(page, 'Gadgets').hover();
  await Promise.all([page.waitForURL(/\/fixtures\/gizmo\.htm$/), menuItem(page, 'Gizmo').click()]);
  await done();
});

test('popup menu: closes on Escape, on a click elsewhere and after the pointer leaves', async () => {
  const { page, done } = await open('index.html');
  await page.hover('#opener');
  await menuItem(page, 'Products').hover();
  assert.equal(await openMenus(page), 2);
  await page.keyboard.press('Escape');
  assert.equal(await openMenus(page), 0);
  assert.equal(await page.getAttribute('#opener', 'aria-expanded'), 'false');

  await page.hover('#opener');
  await page.mouse.click(600, 600);
  assert.equal(await openMenus(page), 0);

  // Leaving the opener for the menu keeps it open; leaving both closes it.
  await page.hover('#opener');
  await menuItem(page, 'Guide').hover();
  await page.waitForTimeout(1300);
  assert.equal(await openMenus(page), 1);
  await page.mouse.move(700, 650);
  await page.waitForFunction(() => !document.querySelector('.qvfw-popup:not([hidden])'), null, { timeout: 3000 });
  await done();
});

test('popup menu: keyboard', async () => {
  const { page, done } = await open('index.html');
  const focused = () => page.evaluate(() => document.activeElement.textContent);
  await page.focus('#opener');
  await page.keyboard.press('ArrowDown');
  assert.equal(await focused(), 'Guide');
  const steps = [
    ['ArrowDown', 'Products'],
    ['ArrowRight', 'Widgets'],
    ['ArrowDown', 'Gadgets'],
    ['Enter', 'Gizmo'],          // a folder without a link opens on Enter
    ['ArrowLeft', 'Gadgets'],
    ['Escape', 'Products'],      // one level at a time
    ['End', "O'Neil & <Co>"],
    ['ArrowDown', 'Guide'],      // wraps around
    ['ArrowUp', "O'Neil & <Co>"],
    ['Home', 'Guide'],
  ];
  for (const [key, expected] of steps) {
    await page.keyboard.press(key);
    assert.equal(await focused(), expected, `after ${key}`);
  }
  assert.equal(await openMenus(page), 1);
  await page.keyboard.press('Escape');
  assert.equal(await openMenus(page), 0);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'opener');
  // Tab leaves the menu for the element after the opener.
  await page.keyboard.press('Enter');
  assert.equal(await focused(), 'Guide');
  await page.keyboard.press('Tab');
  assert.equal(await openMenus(page), 0);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'after');
  // Enter follows a link.
  await page.focus('#opener');
  await page.keyboard.press('Enter');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowRight');
  await Promise.all([page.waitForURL(/\/fixtures\/widgets\.htm$/), page.keyboard.press('Enter')]);
  await done();
});

test('popup menu: touch', async () => {
  const { page, done } = await open('index.html', { hasTouch: true, isMobile: true });
  await page.tap('#opener');
  await page.locator('#qvfw-popup-1').waitFor({ state: 'visible' });
  await menuItem(page, 'Products').tap();
  await page.locator('#qvfw-popup-1_2').waitFor({ state: 'visible' });
  assert.match(page.url(), /index\.html$/);
  // Tapping the opener again closes the menus; a third tap opens them.
  await page.tap('#opener');
  assert.equal(await openMenus(page), 0);
  await page.tap('#opener');
  await menuItem(page, 'Products').tap();
  await Promise.all([page.waitForURL(/\/fixtures\/widgets\.htm$/), menuItem(page, 'Widgets').tap()]);
  await done();
});

// The boxes of an open sub-menu, the item that opened it, that item's
// menu and the item after it, in viewport pixels.
async function boxesOf(page, subId, itemText, nextText) {
  return page.evaluate(([id, text, next]) => {
    const rect = (e) => e && e.getBoundingClientRect().toJSON();
    const items = [...document.querySelectorAll('.qvfw-popup:not([hidden]) [role=menuitem]')];
    const item = items.find((e) => e.textContent === text);
    return { sub: rect(document.getElementById(id)), item: rect(item), menu: rect(item.closest('.qvfw-popup')),
      next: rect(items.find((e) => e.textContent === next)), width: document.documentElement.clientWidth };
  }, [subId, itemText, nextText]);
}
const overlaps = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;

test('popup menu: a sub-menu opens beside its parent where it fits, else below its item, never over it', async () => {
  // A desktop: on the right of the menu, level with its item.
  const wide = await open('index.html', { viewport: { width: 1280, height: 800 } });
  await wide.page.hover('#opener');
  await menuItem(wide.page, 'Products').hover();
  let b = await boxesOf(wide.page, 'qvfw-popup-1_2', 'Products', "O'Neil & <Co>");
  assert.ok(b.sub.left >= b.item.right - 0.5 && Math.abs(b.sub.top - b.item.top - 3) <= 1, `beside: ${JSON.stringify(b)}`);
  // An opener at the right edge: the sub-menu goes on the left.
  await wide.page.keyboard.press('Escape');
  await wide.page.$eval('#opener', (e) => { e.style.position = 'absolute'; e.style.right = '10px'; e.style.top = '10px'; });
  await wide.page.hover('#opener');
  await menuItem(wide.page, 'Products').hover();
  b = await boxesOf(wide.page, 'qvfw-popup-1_2', 'Products', "O'Neil & <Co>");
  assert.ok(b.sub.right <= b.item.left + 0.5 && b.sub.left >= 0 && b.menu.right <= b.width, `on the left: ${JSON.stringify(b)}`);
  await wide.done();

  // A phone, by touch: no room on either side, so below the item, inside
  // the screen, and the items after it moved down rather than covered.
  const phone = await open('phone.html', { viewport: { width: 375, height: 700 }, hasTouch: true, isMobile: true });
  const { page } = phone;
  await page.tap('#opener');
  const menuHeight = (await page.locator('#qvfw-popup-1').boundingBox()).height;
  await menuItem(page, 'Products').tap();
  await page.locator('#qvfw-popup-1_2').waitFor({ state: 'visible' });
  b = await boxesOf(page, 'qvfw-popup-1_2', 'Products', "O'Neil & <Co>");
  assert.ok(!overlaps(b.sub, b.item) && b.sub.top >= b.item.bottom - 0.5, `below its item: ${JSON.stringify(b)}`);
  assert.ok(b.sub.left >= 0 && b.sub.right <= b.width && b.sub.left > b.item.left, `inside the screen, set in: ${JSON.stringify(b)}`);
  assert.ok(!overlaps(b.sub, b.next) && b.next.top >= b.sub.bottom, `the next item is not covered: ${JSON.stringify(b)}`);
  // A level deeper, the same; every open menu makes room for the one below.
  await menuItem(page, 'Gadgets').tap();
  await page.locator('#qvfw-popup-1_2_2').waitFor({ state: 'visible' });
  const deep = await boxesOf(page, 'qvfw-popup-1_2_2', 'Gadgets', null);
  const after = await boxesOf(page, 'qvfw-popup-1_2', 'Products', "O'Neil & <Co>");
  assert.ok(deep.sub.top >= deep.item.bottom - 0.5 && deep.sub.right <= deep.width, `third level: ${JSON.stringify(deep)}`);
  assert.ok(after.next.top >= after.sub.bottom && after.sub.bottom >= deep.sub.bottom, `room for both: ${JSON.stringify(after)}`);
  // The item after the folder takes its tap: it is no sub-menu's item.
  await Promise.all([page.waitForURL(/\/fixtures\/about\.htm$/), menuItem(page, "O'Neil & <Co>").tap()]);
  await page.goBack();
  await page.tap('#opener');
  await menuItem(page, 'Products').tap();
  await menuItem(page, 'Products').tap(); // a folder without a link: a second tap closes its sub-menu
  assert.equal(await openMenus(page), 1);
  assert.equal((await page.locator('#qvfw-popup-1').boundingBox()).height, menuHeight, 'the room is given back');
  assert.equal(await page.locator('.qvfw-popup-gap').count(), 0);
  await phone.done();
});

test('popup menu: an opener that is no link becomes a keyboard button', async () => {
  const { page, done } = await open('second.html');
  assert.deepEqual(await page.$eval('#opener', (e) => [e.tabIndex, e.getAttribute('role'), e.getAttribute('aria-haspopup')]),
    [0, 'button', 'menu']);
  await page.focus('#opener');
  await page.keyboard.press(' ');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Fiction');
  await page.keyboard.press('ArrowRight');
  assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Novels');
  // An icon text cannot smuggle a handler into the label.
  const icon = page.locator('#qvfw-popup-1 [role=menuitem]', { hasText: 'Physics' }).locator('img');
  assert.equal(await icon.getAttribute('src'), '/no-such.gif');
  assert.equal(await page.locator('.qvfw-popup [onerror]').count(), 0);
  await page.waitForTimeout(100);
  assert.equal(await page.evaluate(() => window.qvInjected), undefined);
  await page.mouse.click(850, 650);
  assert.equal(await openMenus(page), 0);
  await done();
});

// --- ticker ---

const tickerOffset = (page) => page.$eval('#ticker .qvfw-ticker-track', (e) => {
  const m = /translate3d\(([-\d.]+)px,\s*([-\d.]+)px/.exec(e.style.transform);
  return m ? [Number(m[1]), Number(m[2])] : [0, 0];
});

async function moves(page, axis, ms = 300) {
  const a = (await tickerOffset(page))[axis];
  await page.waitForTimeout(ms);
  const b = (await tickerOffset(page))[axis];
  return b - a;
}

test('ticker: scrolls left, pauses on hover, on focus and with its button', async () => {
  const { page, done } = await open('index.html');
  await page.mouse.move(850, 650);
  await page.waitForFunction(() => document.querySelector('#ticker .qvfw-ticker-track').style.transform !== '');
  // 1 px every 20 ms: about 15 px in 300 ms.
  const d = await moves(page, 0);
  assert.ok(d < -5 && d > -40, `moved ${d}`);
  assert.ok((await tickerOffset(page))[1] === 0);

  await page.hover('#ticker .qvfw-ticker-view');
  assert.equal(await moves(page, 0), 0, 'paused on hover');
  await page.mouse.move(850, 650);
  assert.ok(await moves(page, 0) < 0, 'moves again');

  const pause = page.locator('#ticker .qvfw-ticker-pause');
  await pause.click();
  assert.equal(await pause.getAttribute('aria-pressed'), 'true');
  await page.mouse.move(850, 650);
  assert.equal(await moves(page, 0), 0, 'paused by the button');
  await pause.click();
  assert.equal(await pause.getAttribute('aria-pressed'), 'false');
  await page.mouse.move(850, 650);
  assert.ok(await moves(page, 0) < 0, 'resumed');

  await page.focus('#ticker .qvfw-ticker-copy:not([aria-hidden]) a');
  assert.equal(await moves(page, 0), 0, 'paused on focus');
  await page.focus('#after');
  assert.ok(await moves(page, 0) < 0, 'moves after focus left');

  // The items' markup is kept, their handlers are not; copies stay out of reach.
  assert.equal(await page.locator('#ticker .qvfw-ticker-copy').first().locator('.Ticker2FirstLineLink').count(), 2);
  assert.equal(await page.locator('#ticker .qvfw-ticker-copy').first().locator('a[href="widgets.htm"]').count(), 1);
  assert.equal(await page.evaluate(() => window.qvInjected), undefined);
  assert.equal(await page.locator('#ticker [onerror]').count(), 0);
  assert.ok(await page.locator('#ticker .qvfw-ticker-copy[aria-hidden=true]').count() >= 1);
  await done();
});

test('ticker: scrolls up when vertical', async () => {
  const { page, done } = await open('second.html');
  await page.mouse.move(850, 650);
  await page.waitForFunction(() => document.querySelector('#ticker .qvfw-ticker-track').style.transform !== '');
  const d = await moves(page, 1);
  assert.ok(d < -5 && d > -40, `moved ${d}`);
  assert.equal((await tickerOffset(page))[0], 0);
  await done();
});

test('ticker: no motion when the user prefers reduced motion', async () => {
  const { page, done } = await open('index.html', { reducedMotion: 'reduce' });
  await page.mouse.move(850, 650);
  await page.waitForTimeout(400);
  assert.equal(await page.$eval('#ticker .qvfw-ticker-track', (e) => e.style.transform), '');
  assert.equal(await page.locator('#ticker .qvfw-ticker-pause').isVisible(), false);
  assert.equal(await page.evaluate(() => Ticker2.isMoving()), false);
  // Turning the preference off starts it.
  await page.emulateMedia({ reducedMotion: 'no-preference' });
  await page.waitForFunction(() => document.querySelector('#ticker .qvfw-ticker-track').style.transform !== '');
  assert.ok(await moves(page, 0) < 0);
  await done();
});

// --- all together ---

// "<!--" followed by "<script" inside a script block would make the HTML
// tokenizer read the rest of the page as script; the renderers write the
// texts so that it cannot see either.
test('texts holding <!-- and <script keep the page whole in every renderer', async () => {
  const { page, done } = await open('script-texts.html');
  assert.equal(await page.textContent('#after'), 'The end of the page');

  await page.evaluate(() => myToc1.expandAll());
  assert.deepEqual(await visibleTexts(page), ['Root', 'Folder', 'Leaf x', 'Only <!-- opens', 'Label x <!--<script>']);
  assert.deepEqual(await page.$$eval('#toc a[href*="guide.htm"]', (els) => els.map((e) => [e.getAttribute('href'), e.target])), [
    ['/fixtures/guide.htm#<!--<script>', ''],
    ['/fixtures/guide.htm#<!--', ''],
    ['/fixtures/guide.htm#<ScRiPt>', '<!--<SCRIPT>'],
  ]);

  await page.hover('#opener');
  await page.locator('#qvfw-popup-1').waitFor({ state: 'visible' });
  assert.deepEqual(await page.locator('#qvfw-popup-1 [role=menuitem]').allTextContents(), ['Folder', 'Label x <!--<script>']);
  assert.equal(await menuItem(page, 'Label x').getAttribute('href'), '/fixtures/guide.htm#<ScRiPt>');
  assert.equal(await menuItem(page, 'Label x').getAttribute('target'), '<!--<SCRIPT>');
  await menuItem(page, 'Folder').hover();
  await page.locator('#qvfw-popup-1_1').waitFor({ state: 'visible' });
  assert.deepEqual(await page.locator('#qvfw-popup-1_1 [role=menuitem]').allTextContents(), ['Leaf x', 'Only <!-- opens']);
  assert.equal(await menuItem(page, 'Leaf x').getAttribute('href'), '/fixtures/guide.htm#<!--<script>');

  // The ticker writes its texts as HTML: "<!--" in a label opens a comment
  // inside the ticker only; the items before it keep their links.
  const copy = page.locator('#ticker .qvfw-ticker-copy').first();
  assert.equal(await copy.locator('a[href="/fixtures/guide.htm#<!--<script>"]').count(), 1);
  assert.deepEqual(await copy.locator('a').evaluateAll((els) => els.map((e) => e.textContent)), ['Root', 'Leaf x', 'Only ']);
  await done();
});

test('icons: every icon the pages name is a valid image', async () => {
  const { page, done } = await open('index.html');
  await page.click('#expand');
  await eventually(() => page.locator('#toc [role=treeitem]').count(), 7);
  await page.hover('#opener');
  await menuItem(page, 'Products').hover();
  const names = ['Empty', 'Plus', 'Plus1', 'Plus2', 'Minus', 'Minus1', 'Minus2', 'Line1', 'Line2', 'Line3', 'Item',
    'FolderExp', 'FolderCol'].map((n) => `/images/${n}.gif`).concat(['/images/next.gif', '/images/item.gif', '/images/folder.gif']);
  const sizes = await page.evaluate((srcs) => Promise.all(srcs.map((src) => new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve([src, img.naturalWidth, img.naturalHeight]);
    img.onerror = () => resolve([src, 0, 0]);
    img.src = src;
  }))), names);
  for (const [src, w, h] of sizes) {
    const expected = /\/(item|folder)\.gif$/.test(src) ? [16, 16] : [24, 22];
    assert.deepEqual([w, h], expected, src);
  }
  // The same icons as SVG (the sample site's), at the same sizes, and the logo.
  const svgs = Object.keys(SVG_ICONS).map((n) => `/images/${n}`);
  const svgSizes = await page.evaluate((srcs) => Promise.all(srcs.map((src) => new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve([src, img.naturalWidth, img.naturalHeight]);
    img.onerror = () => resolve([src, 0, 0]);
    img.src = src;
  }))), svgs);
  for (const [src, w, h] of svgSizes) {
    const expected = /\/(item|folder|next)\.svg$/.test(src) ? [16, 16] : /logo/.test(src) ? [32, 32] : [24, 22];
    assert.deepEqual([w, h], expected, src);
  }
  assert.ok(svgs.length >= 17, `${svgs.length} SVG icons`);
  // And every image on the page has loaded.
  const broken = await page.$$eval('img', (imgs) => imgs.filter((i) => i.src && !/no-such/.test(i.src) && !(i.complete && i.naturalWidth)).map((i) => i.src));
  assert.deepEqual(broken, []);
  await done();
});

test('1,000 items: the tree expands and the menu opens at once', async () => {
  const { page, done } = await open('big.html');
  const tocMs = await page.evaluate(() => {
    const t = performance.now();
    myToc1.expandAll();
    document.body.offsetHeight; // include layout
    return performance.now() - t;
  });
  assert.equal(await page.locator('#toc [role=treeitem]').count(), 1000);
  const menuMs = await page.evaluate(() => {
    const t = performance.now();
    document.getElementById('opener').dispatchEvent(new MouseEvent('mouseover', { bubbles: true }));
    document.body.offsetHeight;
    return performance.now() - t;
  });
  assert.equal(await page.locator('#qvfw-popup-1 [role=menuitem]').count(), 1000);
  console.log(`# 1,000 items: expandAll ${tocMs.toFixed(1)} ms, menu open ${menuMs.toFixed(1)} ms`);
  assert.ok(tocMs < 300 && menuMs < 300, `toc ${tocMs} ms, menu ${menuMs} ms`);
  await page.keyboard.press('Escape');
  await done();
});

test('screenshot of the fixture page', async () => {
  const { page, done } = await open('index.html');
  await page.click('#expand');
  await eventually(() => page.locator('#toc [role=treeitem]').count(), 7);
  await page.hover('#opener');
  await menuItem(page, 'Products').hover();
  await page.locator('#qvfw-popup-1_2').waitFor({ state: 'visible' });
  const file = process.env.QV_SCREENSHOT || path.join(process.env.QV_BUILD_DIR || path.join(REPO, 'build'), 'browser', 'fixture-page.png');
  fs.mkdirSync(path.dirname(file), { recursive: true });
  await page.screenshot({ path: file, fullPage: true });
  const png = fs.readFileSync(file);
  assert.equal(png.subarray(1, 4).toString(), 'PNG');
  console.log(`# screenshot: ${file}`);
  await done();
});
