#!/usr/bin/env node
// Draws the menu icons and writes them as GIF and as SVG files into
// site/images/ (with the site's logo, logo.svg), and the site's icon for
// browser tabs as site/favicon.ico.
//
//   node tests/browser/make-icons.js [OUTPUT_DIR [FAVICON_FILE]]
//
// The pictures are drawn here pixel by pixel and encoded by the small GIF89a
// writer below (palette, transparency, LZW) and the ICO writer (one 32-bit
// bitmap), so the icons need no image tool. The tree icons are 24x22 pixels,
// the size the table of contents lays out by default; the popup menu's item
// and folder icons are 16x16; the favicon is 32x32.
'use strict';

const fs = require('node:fs');
const path = require('node:path');

// Palette shared by all icons; index 0 is transparent.
const PALETTE = [
  [0xff, 0xff, 0xff], // 0 transparent
  [0x80, 0x80, 0x80], // 1 tree lines, box border
  [0x00, 0x00, 0x00], // 2 black
  [0xff, 0xff, 0xff], // 3 white
  [0xf0, 0xc8, 0x50], // 4 folder
  [0xb0, 0x80, 0x20], // 5 folder edge
  [0x40, 0x70, 0xc0], // 6 text lines on pages
  [0xc0, 0xc0, 0xc0], // 7 light grey
];

class Picture {
  constructor(width, height) {
    this.width = width;
    this.height = height;
    this.pixels = new Uint8Array(width * height);
  }
  set(x, y, c) {
    if (x >= 0 && y >= 0 && x < this.width && y < this.height) this.pixels[y * this.width + x] = c;
  }
  hline(x0, x1, y, c) { for (let x = x0; x <= x1; x++) this.set(x, y, c); }
  vline(x, y0, y1, c) { for (let y = y0; y <= y1; y++) this.set(x, y, c); }
  fill(x0, y0, x1, y1, c) { for (let y = y0; y <= y1; y++) this.hline(x0, x1, y, c); }
  frame(x0, y0, x1, y1, c) {
    this.hline(x0, x1, y0, c); this.hline(x0, x1, y1, c);
    this.vline(x0, y0, y1, c); this.vline(x1, y0, y1, c);
  }
}

// LZW-compresses palette indices the way GIF image data expects them.
function lzw(minCodeSize, pixels) {
  const clear = 1 << minCodeSize;
  const end = clear + 1;
  const out = [];
  let acc = 0;
  let bits = 0;
  let codeSize = minCodeSize + 1;
  let next = end + 1;
  let table = new Map();
  const emit = (code) => {
    acc |= code << bits;
    bits += codeSize;
    while (bits >= 8) { out.push(acc & 0xff); acc >>>= 8; bits -= 8; }
  };
  emit(clear);
  let prefix = pixels[0];
  for (let i = 1; i < pixels.length; i++) {
    const k = pixels[i];
    const key = (prefix << 8) | k;
    const known = table.get(key);
    if (known !== undefined) { prefix = known; continue; }
    emit(prefix);
    if (next === 4096) {
      emit(clear);
      table = new Map();
      codeSize = minCodeSize + 1;
      next = end + 1;
    } else {
      if (next >= (1 << codeSize)) codeSize++;
      table.set(key, next++);
    }
    prefix = k;
  }
  emit(prefix);
  emit(end);
  if (bits > 0) out.push(acc & 0xff);
  return out;
}

function gif(picture) {
  const bytes = [];
  const u16 = (v) => bytes.push(v & 0xff, (v >> 8) & 0xff);
  const ascii = (s) => { for (const ch of s) bytes.push(ch.charCodeAt(0)); };
  ascii('GIF89a');
  u16(picture.width); u16(picture.height);
  bytes.push(0xf2, 0, 0); // global colour table of 8 entries, no background, square pixels
  for (const [r, g, b] of PALETTE) bytes.push(r, g, b);
  bytes.push(0x21, 0xf9, 4, 0x01, 0, 0, 0, 0); // graphic control: colour 0 is transparent
  bytes.push(0x2c); u16(0); u16(0); u16(picture.width); u16(picture.height); bytes.push(0);
  const minCodeSize = 3;
  bytes.push(minCodeSize);
  const data = lzw(minCodeSize, picture.pixels);
  for (let i = 0; i < data.length; i += 255) {
    const block = data.slice(i, i + 255);
    bytes.push(block.length, ...block);
  }
  bytes.push(0, 0x3b);
  return Buffer.from(bytes);
}

// --- The tree icons (24x22): lines meet in column 11 and row 11. ---
const TW = 24, TH = 22, CX = 11, CY = 11;

function tree(parts) {
  const p = new Picture(TW, TH);
  if (parts.includes('up')) p.vline(CX, 0, CY, 1);
  if (parts.includes('down')) p.vline(CX, CY, TH - 1, 1);
  if (parts.includes('right')) p.hline(CX, TW - 1, CY, 1);
  if (parts.includes('plus') || parts.includes('minus')) {
    p.fill(CX - 4, CY - 4, CX + 4, CY + 4, 3);
    p.frame(CX - 4, CY - 4, CX + 4, CY + 4, 1);
    p.hline(CX - 2, CX + 2, CY, 2);
    if (parts.includes('plus')) p.vline(CX, CY - 2, CY + 2, 2);
  }
  return p;
}

function page(w, h) {
  // A sheet of paper with a folded corner and a few lines of text.
  const p = new Picture(w, h);
  const x0 = Math.floor((w - 12) / 2), y0 = Math.floor((h - 15) / 2);
  const x1 = x0 + 11, y1 = y0 + 14;
  p.fill(x0, y0, x1, y1, 3);
  p.frame(x0, y0, x1, y1, 1);
  for (let i = 0; i < 4; i++) { p.hline(x1 - 3 + i, x1, y0 + i, 0); }
  for (let i = 0; i < 4; i++) p.set(x1 - 3 + i, y0 + i, 1);
  p.vline(x1 - 3, y0, y0 + 3, 1); p.hline(x1 - 3, x1, y0 + 3, 1);
  for (let y = y0 + 5; y <= y1 - 2; y += 2) p.hline(x0 + 2, x1 - 2, y, 6);
  return p;
}

function folder(w, h, open) {
  const p = new Picture(w, h);
  const x0 = Math.floor((w - 16) / 2), y0 = Math.floor((h - 12) / 2);
  const x1 = x0 + 15, y1 = y0 + 11;
  p.fill(x0, y0, x0 + 6, y0 + 1, 4); // tab
  p.hline(x0, x0 + 6, y0, 5);
  p.fill(x0, y0 + 2, x1, y1, 4);
  p.frame(x0, y0 + 2, x1, y1, 5);
  if (open) {
    // The front flap, tilted back, shows the inside of the folder.
    p.fill(x0 + 1, y0 + 3, x1 - 1, y0 + 5, 3);
    for (let y = y0 + 6; y <= y1; y++) {
      const shift = Math.floor((y1 - y) / 2);
      p.hline(x0 + 2 + shift, x1 - 1 + Math.min(shift, 0), y, 4);
      p.set(x0 + 1 + shift, y, 5);
    }
    p.hline(x0 + 3, x1, y0 + 6, 5);
  }
  return p;
}

function next(w, h) {
  // A small black triangle pointing right: the item opens a sub-menu.
  const p = new Picture(w, h);
  const cx = Math.floor(w / 2) - 2, cy = Math.floor(h / 2);
  for (let i = 0; i <= 4; i++) p.vline(cx + i, cy - 4 + i, cy + 4 - i, 2);
  return p;
}

const ICONS = {
  // Table of contents: blank, lines, plus/minus boxes, leaf and folders.
  'Empty.gif': new Picture(TW, TH),
  'Line1.gif': tree(['up', 'down']),               // an ancestor with siblings still to come
  'Line2.gif': tree(['up', 'down', 'right']),      // a leaf with siblings after it
  'Line3.gif': tree(['up', 'right']),              // the last leaf
  'Plus.gif': tree(['up', 'down', 'right', 'plus']),  // closed folder with siblings after it
  'Plus1.gif': tree(['up', 'right', 'plus']),         // closed last folder
  'Plus2.gif': tree(['right', 'plus']),               // closed root
  'Minus.gif': tree(['up', 'down', 'right', 'minus']),
  'Minus1.gif': tree(['up', 'right', 'minus']),
  'Minus2.gif': tree(['down', 'right', 'minus']),      // open root: its children hang below
  'Item.gif': page(TW, TH),
  'FolderCol.gif': folder(TW, TH, false),
  'FolderExp.gif': folder(TW, TH, true),
  // Popup menus: the sub-menu arrow and the default item icons.
  'next.gif': next(TW, TH),
  'item.gif': page(16, 16),
  'folder.gif': folder(16, 16, false),
};

// --- The same icons as SVG, for pages that want them crisp on screens of
// any pixel density (the sample site sets them through the renderers' icon
// settings; the renderers' defaults stay the GIF files). Drawn on the same
// grid: tree lines meet at (11.5, 11.5) so that 1-unit strokes stay sharp at
// 1x. The toggles' box and sign keep 3:1 contrast on white, as controls
// should. ---
const SVG_COLOURS = { line: '#9aa3b2', box: '#5d6a7e', sign: '#1d2433', paper: '#ffffff', paperEdge: '#6b778a',
  text: '#1a56b0', folder: '#f2c94c', folderEdge: '#a0741c', folderInside: '#fbe7a6', arrow: '#4a5465' };

function svg(width, height, body) {
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" viewBox="0 0 ${width} ${height}">` +
    (body ? `\n${body}\n` : '') + '</svg>\n';
}

function svgTree(parts) {
  const c = SVG_COLOURS, m = CX + 0.5;
  const lines = [];
  if (parts.includes('up')) lines.push(`M${m} 0V${m}`);
  if (parts.includes('down')) lines.push(`M${m} ${m}V${TH}`);
  if (parts.includes('right')) lines.push(`M${m} ${m}H${TW}`);
  const out = [];
  if (lines.length) out.push(`<path d="${lines.join('')}" stroke="${c.line}" fill="none"/>`);
  if (parts.includes('plus') || parts.includes('minus')) {
    out.push(`<rect x="${m - 4.5}" y="${m - 4.5}" width="9" height="9" rx="1.5" fill="${c.paper}" stroke="${c.box}"/>`);
    const sign = [`M${m - 2.5} ${m}H${m + 2.5}`];
    if (parts.includes('plus')) sign.push(`M${m} ${m - 2.5}V${m + 2.5}`);
    out.push(`<path d="${sign.join('')}" stroke="${c.sign}" stroke-width="1.5" fill="none"/>`);
  }
  return svg(TW, TH, out.join('\n'));
}

function svgPage(w, h) {
  // A sheet with a folded corner and three lines of text, 11 by 14 units.
  const c = SVG_COLOURS, x = Math.floor((w - 12) / 2) + 0.5, y = Math.floor((h - 15) / 2) + 0.5;
  return svg(w, h, [
    `<path d="M${x} ${y}H${x + 7.5}L${x + 11} ${y + 3.5}V${y + 14}H${x}Z" fill="${c.paper}" stroke="${c.paperEdge}" stroke-linejoin="round"/>`,
    `<path d="M${x + 7.5} ${y}V${y + 3.5}H${x + 11}" fill="none" stroke="${c.paperEdge}" stroke-linejoin="round"/>`,
    `<path d="M${x + 2} ${y + 6.5}H${x + 9}M${x + 2} ${y + 9}H${x + 9}M${x + 2} ${y + 11.5}H${x + 7}" stroke="${c.text}" fill="none"/>`,
  ].join('\n'));
}

function svgFolder(w, h, open) {
  // A folder 16 by 12 units; open, its front flap tilts forward.
  const c = SVG_COLOURS, x = Math.floor((w - 16) / 2) + 0.5, y = Math.floor((h - 12) / 2) + 0.5;
  const back = `<path d="M${x} ${y + 1}Q${x} ${y} ${x + 1} ${y}H${x + 5}L${x + 7} ${y + 2}H${x + 14}Q${x + 15} ${y + 2} ${x + 15} ${y + 3}` +
    `V${y + 11}H${x}Z" fill="${c.folder}" stroke="${c.folderEdge}" stroke-linejoin="round"/>`;
  if (!open) return svg(w, h, back);
  return svg(w, h, [
    back.replace(c.folder, c.folderInside),
    `<path d="M${x} ${y + 11}L${x + 2.5} ${y + 5}H${x + 16}L${x + 13.5} ${y + 11}Z" fill="${c.folder}" stroke="${c.folderEdge}" stroke-linejoin="round"/>`,
  ].join('\n'));
}

function svgNext(w, h) {
  // A chevron pointing right: the item opens a sub-menu.
  const cx = w / 2, cy = h / 2;
  return svg(w, h, `<path d="M${cx - 2} ${cy - 4}L${cx + 2} ${cy}L${cx - 2} ${cy + 4}" fill="none" stroke="${SVG_COLOURS.arrow}" ` +
    'stroke-width="1.75" stroke-linecap="round" stroke-linejoin="round"/>');
}

function svgLogo() {
  // The favicon's picture: a tree of three rows, white on the link blue.
  return svg(32, 32, [
    '<rect width="32" height="32" rx="7" fill="#1a56b0"/>',
    '<path d="M9 10V22.5M9 14.5H13M9 22H13" stroke="#a9c4ec" stroke-width="2" fill="none"/>',
    '<rect x="6" y="6" width="20" height="4" rx="1" fill="#ffffff"/>',
    '<rect x="14" y="12.5" width="12" height="4" rx="1" fill="#ffffff"/>',
    '<rect x="14" y="20" width="9" height="4" rx="1" fill="#ffffff"/>',
  ].join('\n'));
}

const SVG_ICONS = {
  'Empty.svg': svg(TW, TH, ''),
  'Line1.svg': svgTree(['up', 'down']),
  'Line2.svg': svgTree(['up', 'down', 'right']),
  'Line3.svg': svgTree(['up', 'right']),
  'Plus.svg': svgTree(['up', 'down', 'right', 'plus']),
  'Plus1.svg': svgTree(['up', 'right', 'plus']),
  'Plus2.svg': svgTree(['right', 'plus']),
  'Minus.svg': svgTree(['up', 'down', 'right', 'minus']),
  'Minus1.svg': svgTree(['up', 'right', 'minus']),
  'Minus2.svg': svgTree(['down', 'right', 'minus']),
  'Item.svg': svgPage(TW, TH),
  'FolderCol.svg': svgFolder(TW, TH, false),
  'FolderExp.svg': svgFolder(TW, TH, true),
  'next.svg': svgNext(16, 16),
  'item.svg': svgPage(16, 16),
  'folder.svg': svgFolder(16, 16, false),
  'logo.svg': svgLogo(),
};

// --- The favicon (32x32, true colour): a tree of three rows, white on the
// site's link blue, in a square with rounded corners. ---
const FW = 32;

function favicon() {
  const rgba = new Uint8Array(FW * FW * 4); // transparent
  const put = (x, y, [r, g, b]) => { const i = (y * FW + x) * 4; rgba.set([r, g, b, 255], i); };
  const fill = (x0, y0, x1, y1, colour) => {
    for (let y = y0; y <= y1; y++) for (let x = x0; x <= x1; x++) put(x, y, colour);
  };
  const blue = [0x1a, 0x56, 0xb0], white = [0xff, 0xff, 0xff], pale = [0xa9, 0xc4, 0xec];
  const radius = 6;
  for (let y = 0; y < FW; y++) {
    for (let x = 0; x < FW; x++) {
      // Outside the rounded corners stays transparent.
      const dx = Math.max(radius - x, x - (FW - 1 - radius), 0);
      const dy = Math.max(radius - y, y - (FW - 1 - radius), 0);
      if (dx * dx + dy * dy <= radius * radius) put(x, y, blue);
    }
  }
  fill(6, 6, 25, 9, white);     // the root row
  fill(8, 10, 9, 22, pale);     // the line down to its children
  fill(10, 14, 12, 15, pale);
  fill(14, 13, 25, 16, white);  // a child
  fill(10, 21, 12, 22, pale);
  fill(14, 20, 22, 23, white);  // the last child
  return rgba;
}

function ico(width, height, rgba) {
  const maskRow = Math.ceil(width / 32) * 4;
  const bitmap = 40 + width * height * 4 + maskRow * height;
  const out = Buffer.alloc(6 + 16 + bitmap);
  out.writeUInt16LE(0, 0); out.writeUInt16LE(1, 2); out.writeUInt16LE(1, 4); // an icon file of one image
  out.writeUInt8(width % 256, 6); out.writeUInt8(height % 256, 7);
  out.writeUInt16LE(1, 10); out.writeUInt16LE(32, 12); out.writeUInt32LE(bitmap, 14); out.writeUInt32LE(22, 18);
  let at = 22;
  // The bitmap header: its height counts the colour rows and the mask's.
  out.writeUInt32LE(40, at); out.writeInt32LE(width, at + 4); out.writeInt32LE(height * 2, at + 8);
  out.writeUInt16LE(1, at + 12); out.writeUInt16LE(32, at + 14); out.writeUInt32LE(bitmap - 40, at + 20);
  at += 40;
  for (let y = height - 1; y >= 0; y--) { // bottom row first, blue-green-red-alpha
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 4;
      out.set([rgba[i + 2], rgba[i + 1], rgba[i], rgba[i + 3]], at);
      at += 4;
    }
  }
  return out; // the mask stays all zero: the alpha channel decides
}

function main() {
  const site = path.join(__dirname, '..', '..', 'site');
  const outDir = path.resolve(process.argv[2] || path.join(site, 'images'));
  const faviconFile = path.resolve(process.argv[3] || path.join(site, 'favicon.ico'));
  fs.mkdirSync(outDir, { recursive: true });
  for (const [name, picture] of Object.entries(ICONS)) {
    fs.writeFileSync(path.join(outDir, name), gif(picture));
  }
  for (const [name, text] of Object.entries(SVG_ICONS)) fs.writeFileSync(path.join(outDir, name), text);
  fs.mkdirSync(path.dirname(faviconFile), { recursive: true });
  fs.writeFileSync(faviconFile, ico(FW, FW, favicon()));
  console.log(`wrote ${Object.keys(ICONS).length + Object.keys(SVG_ICONS).length} icons to ${outDir} and the favicon to ${faviconFile}`);
}

if (require.main === module) main();
module.exports = { ICONS, SVG_ICONS, gif, lzw, ico };
