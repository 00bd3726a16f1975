#!/usr/bin/env node
// End-to-end tests of the tree editor (edit.asp, js/QvTreeEditor.js) in
// headless Chromium against `quorvel serve` on a copy of the sample site:
// editing by mouse, keyboard and drag and drop, undo, saving into text and
// database trees, two editors of one tree, malformed texts, who may edit,
// and the time to open and save a 30,001-item tree.
//
//   node tests/browser_site/editor-tests.js
//
// Screenshot of the editor: site/editor-screenshot.png when
// QV_SCREENSHOT_TO_SITE=1, else $QV_BUILD_DIR/browser_site/editor.png.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { REPO, BUILD, startSite, stopSite, openPage } = require('./harness');

// A big text tree for the timing test: the top item, 100 folders of 299
// links each.
const BIG_FOLDERS = 100;
const BIG_LINKS = 299;
const BIG_ITEMS = 1 + BIG_FOLDERS * (1 + BIG_LINKS);

function addBigTree(site) {
  const lines = ['0;Big;/;;;;;;;'];
  for (let f = 1; f <= BIG_FOLDERS; f++) {
    lines.push(`1;Folder ${f};;;;f${f};;YES;;`);
    for (let l = 1; l <= BIG_LINKS; l++) lines.push(`2;Link ${f}.${l};/about.html#l${f}_${l};;;;;;;`);
  }
  fs.writeFileSync(path.join(site, 'data', 'big.txt'), lines.join('\r\n') + '\r\n');
  fs.appendFileSync(path.join(site, 'quorvel.ini'),
    '\r\n[Big]\r\nDescription=A big tree\r\nDataSource=TEXT\r\nFilePathName=/data/big.txt\r\nDomain=QUORVEL\r\nACL=Admins,\r\n');
}

let site;
before(async () => { site = await startSite(addBigTree); });
after(() => stopSite(site));

const open = (target, options) => openPage(site, target, options);
const dataFile = (name) => path.join(site.work.site, 'data', name);
const readData = (name) => fs.readFileSync(dataFile(name), 'utf8');

// Opens the editor of `tree` as `user` and waits for the tree to be drawn.
async function openEditor(tree, options = {}) {
  const opened = await open(`/edit.asp?name=${tree}`, { user: 'admin', ...options });
  await opened.page.waitForSelector('#editor[data-loaded]');
  return opened;
}

const item = (page, text) => page.locator('#tree [role=treeitem]', { has: page.locator(`> .qv-row > .qv-label:text-is("${text}")`) });
const row = (page, text) => item(page, text).locator('> .qv-row');
const focusedText = (page) => page.evaluate(() => document.activeElement.closest('[role=treeitem]')?.querySelector('.qv-label').textContent);

// Every item of the tree with its depth, after opening every folder.
async function outline(page) {
  for (;;) {
    const closed = page.locator('#tree [aria-expanded=false] > .qv-row > .qv-toggle');
    if (await closed.count() === 0) break;
    await closed.first().click();
  }
  return page.$$eval('#tree [role=treeitem]', (els) => els.map((li) => {
    let depth = 0;
    for (let p = li.parentElement; p && p.id !== 'tree'; p = p.parentElement) if (p.getAttribute('role') === 'group') depth++;
    return `${depth} ${li.querySelector('.qv-label').textContent}`;
  }));
}

// Answers the next dialog (a confirmation, the warning before leaving).
const nextDialog = (page, accept) => new Promise((resolve) => page.once('dialog', async (d) => {
  const seen = { type: d.type(), message: d.message() };
  if (accept) await d.accept(); else await d.dismiss();
  resolve(seen);
}));

async function saveAndWait(page) {
  const before = await page.getAttribute('#editor', 'data-saved');
  await page.click('#save');
  await page.waitForFunction((b) => {
    const s = document.getElementById('editor').getAttribute('data-saved');
    return s && s !== b;
  }, before);
}

function sqliteRows(sql) {
  return execFileSync('sqlite3', [dataFile('menu.db'), sql], { encoding: 'utf8' }).trim().split('\n');
}

test('editor: a WAI-ARIA tree: roles, one tab stop, arrow keys, Home and End', async () => {
  const { page, done } = await openEditor('Main');
  assert.equal(await page.getAttribute('#tree', 'role'), 'tree');
  assert.equal(await page.locator('#tree [role=treeitem][tabindex="0"]').count(), 1);
  assert.equal(await item(page, 'Quorvel demo').getAttribute('aria-expanded'), 'true');
  assert.equal(await item(page, 'Quorvel demo').getAttribute('aria-selected'), 'true');
  assert.equal(await item(page, 'Quorvel demo').locator('> [role=group] > [role=treeitem]').count(), 5);
  await page.focus('#tree [role=treeitem][tabindex="0"]');
  const steps = [
    ['ArrowDown', 'Trees'],
    ['ArrowRight', 'Trees'],            // opens it
    ['ArrowRight', 'Products (SQLite)'], // into it
    ['ArrowDown', 'Archive (editor file)'],
    ['ArrowLeft', 'Trees'],             // a leaf: to its parent
    ['ArrowLeft', 'Trees'],             // closes it
    ['ArrowDown', 'Guides'],
    ['End', 'About'],
    ['Home', 'Quorvel demo'],
    ['a', 'Administration'],            // type-ahead
    ['b', 'About'],                     // "ab"
    ['Home', 'Quorvel demo'],
  ];
  for (const [key, expected] of steps) {
    await page.keyboard.press(key);
    assert.equal(await focusedText(page), expected, `after ${key}`);
  }
  assert.equal(await item(page, 'Trees').getAttribute('aria-expanded'), 'false');
  // Selection follows focus, and the one tab stop with it.
  await page.keyboard.press('ArrowDown');
  assert.equal(await item(page, 'Trees').getAttribute('aria-selected'), 'true');
  assert.equal(await item(page, 'Trees').getAttribute('tabindex'), '0');
  assert.equal(await item(page, 'Quorvel demo').getAttribute('aria-selected'), 'false');
  assert.equal(await page.locator('#tree [role=treeitem][tabindex="0"]').count(), 1);
  // The side panel shows the selected item.
  assert.equal(await page.inputValue('#panel [name=shortcut]'), 'trees');
  assert.equal(await page.isChecked('#panel [name=folder]'), true);
  assert.equal(await page.textContent('#status'), 'Loaded 16 items');
  await done();
});

test('editor: add, rename, move by keyboard and by drag, delete and undo; saved exactly, seen after reload', async () => {
  const { page, errors, done } = await openEditor('Staff');
  assert.deepEqual(await outline(page), ['0 Staff', '1 Holiday planner', '1 On-call rota']);

  // A child of the top item, named inline, with values from the panel.
  await row(page, 'Staff').click();
  await page.click('[data-command=addChild]');
  await page.keyboard.type('Handbook');
  await page.keyboard.press('Enter');
  await page.fill('#panel [name=href]', '/handbook.html');
  await page.fill('#panel [name=acl]', 'Admins, Staff');
  await page.press('#panel [name=acl]', 'Enter');
  assert.equal(await page.inputValue('#panel [name=acl]'), 'Admins,Staff,');
  // A sibling after it, by keyboard.
  await item(page, 'Handbook').focus();
  await page.keyboard.press('Insert');
  await page.keyboard.type('Forms');
  await page.keyboard.press('Enter');
  assert.deepEqual(await outline(page), ['0 Staff', '1 Holiday planner', '1 On-call rota', '1 Handbook', '1 Forms']);
  assert.equal(await page.textContent('#status'), 'Unsaved changes');
  assert.match(await page.title(), /^\* Edit Staff/);

  // Moves by keyboard: up, then into the item before it.
  await page.keyboard.press('Alt+ArrowUp');
  await page.keyboard.press('Alt+ArrowRight');
  assert.deepEqual(await outline(page), ['0 Staff', '1 Holiday planner', '1 On-call rota', '2 Forms', '1 Handbook']);
  // By drag and drop: Handbook into Holiday planner.
  const target = row(page, 'Holiday planner');
  const box = await target.boundingBox();
  await row(page, 'Handbook').dragTo(target, { targetPosition: { x: 40, y: box.height / 2 } });
  assert.deepEqual(await outline(page), ['0 Staff', '1 Holiday planner', '2 Handbook', '1 On-call rota', '2 Forms']);

  // Delete asks first, and takes the branch along.
  await row(page, 'On-call rota').click();
  const asked = nextDialog(page, true);
  await page.keyboard.press('Delete');
  assert.deepEqual(await asked, { type: 'confirm', message: 'Delete "On-call rota" and the 1 item below it?' });
  assert.deepEqual(await outline(page), ['0 Staff', '1 Holiday planner', '2 Handbook']);
  // Undo brings it back; redo and undo again.
  await page.keyboard.press('Control+z');
  assert.deepEqual(await outline(page), ['0 Staff', '1 Holiday planner', '2 Handbook', '1 On-call rota', '2 Forms']);
  await page.keyboard.press('Control+y');
  assert.deepEqual(await outline(page), ['0 Staff', '1 Holiday planner', '2 Handbook']);
  await page.keyboard.press('Control+z');
  // A rename with F2.
  await row(page, 'Holiday planner').click();
  await page.keyboard.press('F2');
  await page.keyboard.type('Holidays');
  await page.keyboard.press('Enter');

  await page.keyboard.press('Control+s');
  await page.waitForFunction(() => document.getElementById('editor').hasAttribute('data-saved'));
  assert.match(await page.textContent('#status'), /^Saved/);
  assert.equal(await page.title(), 'Edit Staff - Quorvel demo');
  assert.equal(readData('staff.txt'), [
    '0;Staff;;;;;;;;',
    '1;Holidays;/about.html#holidays;;;;;;;',
    '2;Handbook;/handbook.html;;;;;;Admins,Staff,;',
    '1;On-call rota;/about.html#rota;;;;;;;',
    '2;Forms;;;;;;;;',
    '',
  ].join('\r\n'));

  await page.reload();
  await page.waitForSelector('#editor[data-loaded]');
  assert.deepEqual(await outline(page), ['0 Staff', '1 Holidays', '2 Handbook', '1 On-call rota', '2 Forms']);
  assert.deepEqual(errors, []);
  await done();
});

test('editor: unsaved changes are flagged and leaving the page asks first', async () => {
  const { page, done } = await openEditor('Main');
  await row(page, 'About').click();
  await page.fill('#panel [name=target]', '_blank');
  await page.press('#panel [name=target]', 'Tab');
  assert.equal(await page.textContent('#status'), 'Unsaved changes');
  const warned = nextDialog(page, false);
  page.click('a[href="/"]').catch(() => {});
  assert.equal((await warned).type, 'beforeunload');
  assert.match(page.url(), /\/edit\.asp\?name=Main$/);
  // Undone, nothing is unsaved and the page may go.
  await row(page, 'About').click();
  await page.click('[data-command=undo]');
  assert.equal(await page.textContent('#status'), 'All changes saved');
  await Promise.all([page.waitForURL(`${site.base}/`), page.click('a[href="/"]')]);
  await done();
});

test('editor: two editors of one database tree: the second save is refused with the conflict shown, nothing lost', async () => {
  const first = await openEditor('Products');
  const second = await openEditor('Products', { allow: ['/edit.asp?name=Products'] });

  await row(first.page, 'Support').click();
  await first.page.keyboard.press('F2');
  await first.page.keyboard.type('Help desk');
  await first.page.keyboard.press('Enter');
  await saveAndWait(first.page);

  await row(second.page, 'Widgets').click();
  await second.page.keyboard.press('F2');
  await second.page.keyboard.type('Widgets and parts');
  await second.page.keyboard.press('Enter');
  await second.page.click('#save');
  await second.page.waitForSelector('#conflict:not([hidden])');
  assert.equal(await second.page.textContent('#status'), 'Not saved: the tree was changed on the server');
  const diff = await second.page.textContent('#diff');
  assert.match(diff, /^- 2: 1;Widgets;;;;widgets;;YES;;$/m);
  assert.match(diff, /^- 7: 1;Help desk;\/about\.html#support;;;support;;;;$/m);
  assert.match(diff, /^\+ 2: 1;Widgets and parts;;;;widgets;;YES;;$/m);
  assert.match(diff, /^\+ 7: 1;Support;\/about\.html#support;;;support;;;;$/m);
  // The first editor's rows stay; the second's edit is still there.
  const rows = sqliteRows('SELECT QVITEMID, QVLEVEL, QVTEXT FROM menu ORDER BY QVITEMID');
  assert.deepEqual(rows, ['1|0|Products', '2|1|Widgets', '3|2|Small widget', '4|2|Large widget', '5|1|Gadgets', '6|2|Gizmo', '7|1|Help desk']);
  assert.equal(await item(second.page, 'Widgets and parts').count(), 1);
  assert.equal(await second.page.textContent('#status'), 'Not saved: the tree was changed on the server');

  // Knowingly overwritten: the second editor's tree is stored.
  await second.page.click('[data-command=overwrite]');
  await second.page.waitForFunction(() => document.getElementById('editor').hasAttribute('data-saved'));
  assert.equal(await second.page.isHidden('#conflict'), true);
  assert.deepEqual(sqliteRows('SELECT QVITEMID, QVLEVEL, QVTEXT, QVHREF, QVSHORTCUT, QVDATE, QVLIKEAFOLDER FROM menu ORDER BY QVITEMID'), [
    '1|0|Products|/tree.asp?name=Products|products||YES',
    '2|1|Widgets and parts||widgets||YES',
    '3|2|Small widget|/about.html#small|small|2024-01-05|',
    '4|2|Large widget|/about.html#large|large|2024-02-11|',
    '5|1|Gadgets||gadgets||YES',
    '6|2|Gizmo|/about.html#gizmo|gizmo||',
    '7|1|Support|/about.html#support|support||',
  ]);
  // The first editor now holds an old version: its next save is refused,
  // and reloading shows the stored tree.
  await row(first.page, 'Gadgets').click();
  await first.page.fill('#panel [name=date]', '2025-01-01');
  await first.page.press('#panel [name=date]', 'Enter');
  await first.page.click('#save');
  await first.page.waitForSelector('#conflict:not([hidden])');
  await first.page.click('[data-command=reload]');
  await first.page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Loaded'));
  assert.equal(await item(first.page, 'Widgets and parts').count(), 1);
  await second.done();
  // The first editor's refused save was expected.
  first.errors.splice(0, first.errors.length, ...first.errors.filter((e) => !/HTTP 409: .*\/edit\.asp\?name=Products$/.test(e)));
  await first.done();
});

test('editor: a malformed text shows its line and changes nothing', async () => {
  const { page, done } = await openEditor('Main', { allow: ['/edit.asp?name=Main'] });
  const stored = readData('main.txt');
  await page.click('#toggle-text');
  assert.equal(await page.inputValue('#text'), stored.replace(/\r\n/g, '\n').replace(/\n$/, ''));
  await page.fill('#text', '0;Main;;;;;;;;\n1;Fine;;;;;;;;\nx;Broken;;;;;;;;\n1;Also fine;;;;;;;;');
  await page.click('#save');
  await page.waitForSelector('#problems:not([hidden])');
  assert.equal(await page.textContent('#problems'),
    "The text was not saved; the stored tree is unchanged.\nline 3: the level 'x' is not a number\n");
  assert.equal(readData('main.txt'), stored);
  assert.doesNotMatch(await page.textContent('#problems'), /\/tmp|~|\.tmp|Error 1100/);
  // The text stays a text until it reads as a tree.
  await page.click('#toggle-text');
  assert.equal(await page.isVisible('#text'), true);
  assert.equal(await page.textContent('#problems'), "line 3: the level 'x' is not a number");
  await page.fill('#text', stored.replace(/\r\n/g, '\n').replace('1;About;', '1;About this demo;'));
  await page.click('#toggle-text');
  assert.equal(await page.isHidden('#problems'), true);
  assert.equal(await item(page, 'About this demo').count(), 1);
  await saveAndWait(page);
  assert.equal(readData('main.txt'), stored.replace('1;About;', '1;About this demo;'));
  await done();
});

test('editor: only administrators reach the editor, its text and its save; legacy files are read only', async () => {
  const original = readData('main.txt');
  for (const user of ['alice', 'bob']) {
    const { page, response, done } = await open('/edit.asp?name=Main', { user, allow: ['/edit.asp?name=Main', '/edit.asp?name=Main&download=1'] });
    assert.equal(response.status(), 403, user);
    const statuses = await page.evaluate(async () => [
      (await fetch('/edit.asp?name=Main&download=1')).status,
      (await fetch('/edit.asp?name=Main', {
        method: 'POST', headers: { 'Content-Type': 'text/plain', 'If-Match': '*' }, body: '0;Gone;;;;;;;;',
      })).status,
    ]);
    assert.deepEqual(statuses, [403, 403], user);
    await done();
  }
  assert.equal(readData('main.txt'), original);

  const { page, done } = await openEditor('Archive');
  assert.equal(await page.textContent('#status'), 'Loaded 5 items (read only)');
  assert.equal(await page.isDisabled('#save'), true);
  assert.equal(await page.isDisabled('[data-command=addChild]'), true);
  assert.equal(await page.isDisabled('#panel [name=text]'), true);
  await done();
});

test(`editor: a tree of ${BIG_ITEMS} items opens and saves in under 2 s`, async () => {
  const started = Date.now();
  const { page, done } = await openEditor('Big');
  const opened = Date.now() - started;
  assert.equal(await page.textContent('#status'), `Loaded ${BIG_ITEMS} items`);

  await row(page, 'Folder 50').click();
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('End');
  assert.equal(await focusedText(page), 'Folder 100');
  await row(page, 'Folder 50').click();
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('F2');
  await page.keyboard.type('First link of 50');
  await page.keyboard.press('Enter');
  const saveStarted = Date.now();
  await saveAndWait(page);
  const saved = Date.now() - saveStarted;
  console.log(`# ${BIG_ITEMS} items: opened in ${opened} ms, saved in ${saved} ms`);
  assert.ok(opened < 2000, `opened in ${opened} ms`);
  assert.ok(saved < 2000, `saved in ${saved} ms`);
  const lines = readData('big.txt').split('\r\n');
  assert.equal(lines.length, BIG_ITEMS + 1);
  assert.equal(lines[1 + 49 * 300 + 1], '2;First link of 50;/about.html#l50_1;;;;;;;');
  await done();
});

test('screenshot of the editor', async () => {
  const { page, done } = await openEditor('Main');
  await row(page, 'Guides').click();
  await page.keyboard.press('ArrowRight');
  await row(page, 'Getting started').click();
  await page.keyboard.press('F2');
  await page.keyboard.type('Getting started fast');
  await page.keyboard.press('Enter');
  const file = process.env.QV_SCREENSHOT_TO_SITE === '1'
    ? path.join(REPO, 'site', 'editor-screenshot.png')
    : path.join(BUILD, 'browser_site', 'editor.png');
  fs.mkdirSync(path.dirname(file), { recursive: true });
  await page.screenshot({ path: file });
  assert.equal(fs.readFileSync(file).subarray(1, 4).toString(), 'PNG');
  console.log(`# screenshot: ${file}`);
  // Undone, so that leaving the page asks nothing.
  await page.keyboard.press('Control+z');
  await done();
});
