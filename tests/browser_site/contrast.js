// The WCAG contrast of every visible text on a page, for page.evaluate:
//
//   const failures = await page.evaluate(lowContrastTexts);
//
// Each element with text of its own that takes up room on the page (and is
// not set in 0 px) is checked: its text colour over its effective
// background (the background colours of it and its ancestors composited up
// to the first opaque one, over a white canvas) against the AA minimum,
// 4.5:1, or 3:1 for large text (24 px, or 18.66 px bold). Returns one line
// per text below its minimum, and per text smaller than 13 px.
'use strict';

function lowContrastTexts() {
  const parse = (css) => {
    const p = /rgba?\(([^)]*)\)/.exec(css)[1].split(/[\s,/]+/).filter(Boolean).map(Number);
    return [p[0], p[1], p[2], p.length > 3 ? p[3] : 1];
  };
  const over = (top, bottom) => [0, 1, 2].map((i) => top[i] * top[3] + bottom[i] * (1 - top[3])).concat(1);
  const luminance = (rgb) => {
    const f = (v) => { v /= 255; return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; };
    return 0.2126 * f(rgb[0]) + 0.7152 * f(rgb[1]) + 0.0722 * f(rgb[2]);
  };
  const background = (el) => {
    const layers = [];
    for (let e = el; e; e = e.parentElement) {
      const c = parse(getComputedStyle(e).backgroundColor);
      if (c[3] > 0) layers.push(c);
      if (c[3] >= 1) break;
    }
    return layers.reduceRight((below, layer) => over(layer, below), [255, 255, 255, 1]);
  };
  const hex = (c) => '#' + c.slice(0, 3).map((v) => Math.round(v).toString(16).padStart(2, '0')).join('');

  const failures = [];
  for (const el of document.body.querySelectorAll('*')) {
    const own = [...el.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE).map((n) => n.textContent).join('');
    const text = own.replace(/\s+/g, ' ').trim();
    if (!text || ['SCRIPT', 'STYLE', 'TEMPLATE'].includes(el.tagName)) continue;
    const style = getComputedStyle(el);
    if (style.visibility !== 'visible' || !el.getClientRects().length) continue;
    const size = parseFloat(style.fontSize);
    if (size === 0) continue; // hidden by its size (the "|" between buttons)
    const bold = Number(style.fontWeight) >= 700;
    const bg = background(el);
    const fg = over(parse(style.color), bg);
    const [a, b] = [luminance(fg), luminance(bg)];
    const ratio = (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
    const minimum = size >= 24 || (bold && size >= 18.66) ? 3 : 4.5;
    if (ratio < minimum) failures.push(`"${text}": ${ratio.toFixed(2)}:1, ${hex(fg)} on ${hex(bg)}`);
    if (size < 13) failures.push(`"${text}": ${size}px type`);
  }
  return failures;
}

module.exports = { lowContrastTexts };
