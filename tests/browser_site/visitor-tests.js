#!/usr/bin/env node
// End-to-end tests of the sample site as its visitors meet it, in headless
// Chromium against `quorvel serve` on a copy of the site: the header of
// every page, the links each visitor is shown (anonymous, bob, alice and
// admin) and whether they may follow them, the list of trees and its
// read-only mark, the site menu by touch on a phone and by mouse on a
// desktop, and the about page's content.
//
//   node tests/browser_site/visitor-tests.js
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startSite, stopSite, openPage } = require('./harness');

let site;

before(async () => {
  site = await startSite();
});

after(() => stopSite(site));

const open = (target, options) => openPage(site, target, options);
const VISITORS = [undefined, 'bob', 'alice', 'admin'];
const PHONE = { viewport: { width: 375, height: 812 }, hasTouch: true, isMobile: true };
const DESKTOP = { viewport: { width: 1280, height: 800 } };

// --- the header ---

test('header: every page has the site\'s name, its links and breadcrumbs, and "Quorvel demo" once', async () => {
  const pages = [
    // [address, user, the site menu drawn, the breadcrumbs]
    ['/', undefined, true, ['Quorvel demo']],
    ['/about.html', undefined, false, ['Quorvel demo', 'About']],
    ['/trees.asp', 'bob', true, ['Quorvel demo']],
    ['/tree.asp?name=Main', 'bob', true, ['Quorvel demo', 'Trees', 'Main (text file)']],
    ['/tree.asp?name=Products', 'alice', true, ['Quorvel demo', 'Trees', 'Products (SQLite)']],
    ['/tree.asp?name=Archive', undefined, true, ['Quorvel demo', 'Trees', 'Archive (editor file)']],
    ['/debug.asp?name=Main', 'admin', true, ['Quorvel demo', 'Administration', 'Debug page']],
    // An answer that refuses the page has the bar, not the menu.
    ['/tree.asp?name=Staff', 'bob', false, null],
  ];
  for (const [target, user, menu, crumbs] of pages) {
    const what = `${target} (${user ?? 'anonymous'})`;
    const { page, done } = await open(target, { user, allow: ['/tree.asp?name=Staff'] });
    const header = await page.evaluate(() => {
      const h = document.querySelector('body > header.site-header');
      return h && {
        name: h.querySelector('.site-name')?.getAttribute('href'),
        links: [...h.querySelectorAll('.site-nav a')].map((a) => a.textContent),
        crumbs: [...h.querySelectorAll('nav[aria-label="Breadcrumb"] li')].map((li) => li.textContent),
        demo: (h.innerText + '\n' + document.querySelector('h1').innerText).split('Quorvel demo').length - 1,
        h1: document.querySelectorAll('h1').length,
      };
    });
    assert.ok(header, `${what}: a header`);
    assert.equal(header.name, '/', `${what}: the site's name leads home`);
    assert.ok(header.links.includes('All trees') && header.links.includes('About'), `${what}: ${header.links}`);
    assert.equal(header.links.includes('Site menu'), menu, `${what}: the site menu`);
    assert.equal(header.links.includes('Log in'), user === undefined, `${what}: Log in for anonymous visitors only`);
    if (crumbs) {
      assert.deepEqual(header.crumbs, crumbs, `${what}: breadcrumbs`);
      assert.equal(header.demo, 1, `${what}: "Quorvel demo" once in the header and the title`);
    }
    assert.equal(header.h1, 1, `${what}: one title`);
    assert.equal((await page.title()).split('Quorvel demo').length - 1, 1, `${what}: ${await page.title()}`);
    if (menu) {
      // The site menu opens from the header on every page that draws it.
      await page.hover('#opener');
      await page.locator('#qvfw-popup-1').waitFor({ state: 'visible' });
    }
    await done();
  }
});

// --- what each visitor is shown, and may follow ---

// The same-site links of the header and the page's content (not the
// renderers' trees, whose items the Navigator filters), once each.
const pageLinks = (page) => page.$$eval('header .site-nav a, main a', (as) => [...new Set(as
  .map((a) => a.getAttribute('href'))
  .filter((h) => h && h !== '#' && !h.startsWith('javascript:') && !/^[a-z]+:/i.test(h)))]);

test('links: anonymous visitors, bob, alice and admin are shown only links they may follow', async () => {
  for (const user of VISITORS) {
    for (const target of ['/', '/trees.asp', '/tree.asp?name=Main']) {
      const what = `${target} (${user ?? 'anonymous'})`;
      const { page, response, done } = await open(target, { user });
      const source = await response.text();
      const links = await pageLinks(page);
      // Edit and debug pages are the administrators' only: nowhere in the
      // page for anyone else (the admin's site menu holds them too).
      for (const admin of ['/edit.asp', '/debug.asp']) {
        assert.equal(source.includes(admin), user === 'admin', `${what}: ${admin} in the page`);
      }
      if (user === 'admin' && target === '/') {
        assert.deepEqual(await page.$$eval('main p.bar a', (as) => as.map((a) => a.getAttribute('href'))),
          ['/edit.asp?name=Main', '/debug.asp?name=Main']);
      }
      for (const href of links) {
        // The login link asks anonymous visitors for a login: that is its job.
        if (href === '/login.asp' && !user) continue;
        const r = await page.request.get(new URL(href, page.url()).href, { maxRedirects: 0 });
        assert.ok([200, 303].includes(r.status()), `${what}: ${href} answers ${r.status()}`);
      }
      await done();
    }
  }
});

test('trees: what each user may do, in sentences; the legacy editor file is marked read only and has no editor link', async () => {
  const see = 'You may see it.';
  const logIn = 'Log in to see it, if your groups may.';
  const no = 'You may not see it.';
  const all = 'You may see it, edit it and see its debug page.';
  const expected = {
    anonymous: [see, logIn, see, logIn],
    bob: [see, no, see, no],
    alice: [see, see, see, no],
    admin: [all, all, 'You may see it and its debug page; it is read only.', all],
  };
  for (const user of VISITORS) {
    const { page, done } = await open('/trees.asp', { user });
    const rows = await page.$$eval('#trees tr:has(td)', (trs) => trs.map((tr) => ({
      name: tr.cells[0].textContent,
      linked: !!tr.cells[0].querySelector('a'),
      may: tr.cells[3].textContent,
      badge: tr.querySelector('.badge')?.textContent ?? null,
      edit: !!tr.querySelector('a[href^="/edit.asp"]'),
    })));
    const who = user ?? 'anonymous';
    assert.deepEqual(rows.map((r) => r.name), ['Main', 'Products', 'Archive', 'Staff']);
    assert.deepEqual(rows.map((r) => r.may), expected[who], who);
    // A tree's name leads to its page only for those who may see it.
    assert.deepEqual(rows.map((r) => r.linked), expected[who].map((m) => m !== logIn && m !== no), `${who}: tree links`);
    assert.deepEqual(rows.map((r) => r.badge), [null, null, 'read only', null], `${who}: the read-only mark`);
    assert.deepEqual(rows.map((r) => r.edit), user === 'admin' ? [true, true, false, true] : [false, false, false, false]);
    await done();
  }
  // The tree's own page marks it too.
  const archive = await open('/tree.asp?name=Archive');
  assert.equal(await archive.page.locator('main .badge').textContent(), 'read only');
  await archive.done();
  const main = await open('/tree.asp?name=Main');
  assert.equal(await main.page.locator('main .badge').count(), 0);
  await main.done();
});

// --- the site menu on a phone and on a desktop ---

async function boxes(page, subId, itemText, nextText) {
  return page.evaluate(([id, text, next]) => {
    const rect = (e) => e && e.getBoundingClientRect().toJSON();
    const items = [...document.querySelectorAll('.qvfw-popup:not([hidden]) [role=menuitem]')];
    const item = items.find((e) => e.textContent === text);
    return { sub: rect(document.getElementById(id)), item: rect(item),
      next: rect(items.find((e) => e.textContent === next)), width: document.documentElement.clientWidth };
  }, [subId, itemText, nextText]);
}
const overlaps = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
const menuItem = (page, text) => page.locator('.qvfw-popup:visible [role=menuitem]', { hasText: text });
const visibleMenus = (page) => page.$$eval('.qvfw-popup:not([hidden])', (els) => els.map((e) => e.id));

test('site menu on a phone, by touch: a sub-menu opens below its folder, a tap opens a folder, a second tap follows its link', async () => {
  const { page, done } = await open('/', { user: 'admin', ...PHONE });
  await page.tap('#opener');
  await menuItem(page, 'Trees').tap();
  let b = await boxes(page, 'qvfw-popup-1_1', 'Trees', 'Guides');
  assert.ok(!overlaps(b.sub, b.item) && b.sub.top >= b.item.bottom - 0.5, `below its folder: ${JSON.stringify(b)}`);
  assert.ok(b.sub.left >= 0 && b.sub.right <= b.width, `inside the screen: ${JSON.stringify(b)}`);
  assert.ok(!overlaps(b.sub, b.next), `"Guides" is not covered: ${JSON.stringify(b)}`);
  // A tap on "Guides" opens Guides, not an item of the Trees sub-menu.
  await menuItem(page, 'Guides').tap();
  assert.deepEqual(await visibleMenus(page), ['qvfw-popup-1', 'qvfw-popup-1_2']);
  assert.equal(new URL(page.url()).pathname, '/');
  // A folder with a link: the first tap opens it, the second follows it.
  await menuItem(page, "O'Neil & <Co> notes").tap();
  assert.deepEqual(await visibleMenus(page), ['qvfw-popup-1', 'qvfw-popup-1_2', 'qvfw-popup-1_2_2']);
  b = await boxes(page, 'qvfw-popup-1_2_2', "O'Neil & <Co> notes", null);
  assert.ok(b.sub.top >= b.item.bottom - 0.5 && b.sub.right <= b.width, `third level: ${JSON.stringify(b)}`);
  await Promise.all([page.waitForURL(/\/about\.html#names$/), menuItem(page, "O'Neil & <Co> notes").tap()]);
  // A leaf's link is followed at the first tap.
  await page.goto(new URL('/', page.url()).href);
  await page.tap('#opener');
  await menuItem(page, 'Trees').tap();
  await Promise.all([page.waitForURL(/\/tree\.asp\?name=Main$/), menuItem(page, 'Main (text file)').tap()]);
  // The tree page's header menu takes taps the same way.
  await page.tap('#opener');
  await menuItem(page, 'Guides').tap();
  assert.deepEqual(await visibleMenus(page), ['qvfw-popup-1', 'qvfw-popup-1_2']);
  await page.tap('#opener');
  assert.deepEqual(await visibleMenus(page), []);
  await done();
});

test('site menu on a desktop: a sub-menu opens beside its parent, inside the window, over none of the menus it opens from', async () => {
  const { page, done } = await open('/', { user: 'admin', ...DESKTOP });
  await page.hover('#opener');
  for (const [folder, sub, next] of [['Trees', 'qvfw-popup-1_1', 'Guides'], ['Administration', 'qvfw-popup-1_3', 'About']]) {
    await menuItem(page, folder).hover();
    await page.locator(`#${sub}`).waitFor({ state: 'visible' });
    const b = await boxes(page, sub, folder, next);
    assert.ok(b.sub.left >= b.item.right - 0.5 && b.sub.right <= b.width, `${folder}: beside ${JSON.stringify(b)}`);
    assert.ok(Math.abs(b.sub.top - b.item.top) <= 4, `${folder}: level with its item ${JSON.stringify(b)}`);
  }
  // The header's opener sits on the right, so the third level has no room
  // beside the second that is not over the first.
  for (const width of [1280, 900]) {
    await page.setViewportSize({ width, height: 800 });
    await page.keyboard.press('Escape');
    await page.hover('#opener');
    await menuItem(page, 'Guides').hover();
    await menuItem(page, "O'Neil & <Co> notes").hover();
    await page.locator('#qvfw-popup-1_2_2').waitFor({ state: 'visible' });
    const b = await boxes(page, 'qvfw-popup-1_2_2', "O'Neil & <Co> notes", null);
    const top = await page.locator('#qvfw-popup-1').boundingBox();
    const topBox = { left: top.x, right: top.x + top.width, top: top.y, bottom: top.y + top.height };
    assert.ok(!overlaps(b.sub, b.item) && !overlaps(b.sub, topBox), `${width} px: ${JSON.stringify({ ...b, topBox })}`);
    assert.ok(b.sub.left >= 0 && b.sub.right <= b.width, `${width} px: inside ${JSON.stringify(b)}`);
  }
  await done();
});

// --- the about page ---

test('about page: what the product is, with its screenshots; every link of the trees into it has its target', async () => {
  const { page, done } = await open('/about.html', DESKTOP);
  assert.equal(await page.locator('h1').textContent(), 'About this site');
  const content = await page.evaluate(() => ({
    text: document.querySelector('main').innerText.length,
    paragraphs: document.querySelectorAll('main p, main li, main dd').length,
    shots: [...document.querySelectorAll('main figure img')].map((i) => [new URL(i.src).pathname, i.naturalWidth > 0]),
  }));
  assert.ok(content.text > 2000 && content.paragraphs > 20, JSON.stringify(content));
  assert.deepEqual(content.shots, [['/screenshot.png', true], ['/screenshot-phone.png', true], ['/editor-screenshot.png', true]]);
  // The trees as shipped, and every #target they link to on this page: a
  // heading with text after it.
  const data = path.join(site.work.site, 'data');
  const sources = ['main.txt', 'staff.txt', 'menu.sql', 'archive.qve'].map((f) => fs.readFileSync(path.join(data, f), 'utf8')).join('\n');
  const targets = [...new Set([...sources.matchAll(/\/about\.html#([\w-]+)/g)].map((m) => m[1]))];
  assert.ok(targets.length >= 12, targets.join(' '));
  const missing = await page.evaluate((ids) => ids.filter((id) => {
    const e = document.getElementById(id);
    return !e || !/^H[2-4]$/.test(e.tagName) || !(e.nextElementSibling?.textContent.trim());
  }), targets);
  assert.deepEqual(missing, [], 'targets without a heading and text');
  await done();
});
