/*
 * QvFwPopup.js: cascading popup menus.
 *
 * The page defines one array per menu: QvFwPopup<id> for a top-level menu
 * (22 layout values, then four values per item: label HTML, href, target,
 * 1 when the item opens a sub-menu) and QvFwPopup<id>_<n>[_<m>...] for the
 * sub-menu of item n. The element that opens a menu calls
 *   startIt(); popUp(elMenu<id>, event)
 * from both its mouseover and its mouseout handler; startIt publishes an
 * elMenu<id> object for every top-level array.
 *
 * Besides hovering, the menus open by keyboard (Enter, Space, arrow keys on
 * the opener) and by tapping; arrow keys move inside them, Escape or a
 * click elsewhere closes them. A tap on a folder opens its sub-menu; a
 * second tap follows the folder's link (or closes the sub-menu of a folder
 * without one); a tap on a leaf follows its link. A sub-menu opens beside
 * its parent where there is room, else (a phone) below the item that opens
 * it, with its parent making room; it never covers that item. Nothing
 * depends on document.layers or document.all, nor on the option globals
 * that only old browsers receive.
 *
 * With QvFwCurrent.js loaded first, the items from the top menu down to the
 * current page's item carry the class qvfw-popup-trail, and that item
 * aria-current="page".
 */
(function () {
  'use strict';
  // Each renderer loads the library with its own script tag: load once.
  if (typeof window.popUp === 'function') return;

  var HEAD_LEN = 22;        // layout values at the start of a top-level array
  var SAFE_SCHEMES = /^(https?|ftp|mailto|tel|news)$/i;
  var LABEL_TAGS = { B: 1, I: 1, U: 1, EM: 1, STRONG: 1, SMALL: 1, BIG: 1, SPAN: 1, FONT: 1, BR: 1, IMG: 1, SUB: 1, SUP: 1 };
  var DROPPED_TAGS = { SCRIPT: 1, STYLE: 1, TEMPLATE: 1, IFRAME: 1, FRAME: 1, FRAMESET: 1, OBJECT: 1, EMBED: 1,
    NOSCRIPT: 1, SVG: 1, MATH: 1, LINK: 1, META: 1, BASE: 1, FORM: 1, INPUT: 1, TEXTAREA: 1, SELECT: 1, BUTTON: 1, TITLE: 1 };
  var LABEL_ATTRS = { src: 1, alt: 1, title: 1, align: 1, width: 1, height: 1, border: 1, class: 1, color: 1, size: 1, face: 1 };

  var menus = {};           // top-level menus by id
  var chain = [];           // the open menus, top-level first
  var opener = null;        // the element that opened chain[0]
  var closeTimer = 0;
  var lastPointer = 'mouse';
  var styleAdded = false;

  function setting(name, fallback) {
    var v = window[name];
    return v === undefined || v === null ? fallback : v;
  }

  function num(v, fallback) {
    var n = parseFloat(v);
    return isNaN(n) ? fallback : n;
  }

  function safeUrl(u) {
    u = u == null ? '' : String(u).trim();
    var m = /^([a-z][a-z0-9+.\-]*):/i.exec(u.replace(/[\u0000-\u0020]/g, ''));
    if (m && !SAFE_SCHEMES.test(m[1])) return '';
    return u;
  }

  // Item labels are HTML (an icon and the encoded text). They are parsed
  // inert and cleaned in place down to a short list of inline tags and
  // attributes, so a label can never bring scripts, handlers or script URLs
  // into the page.
  function clean(parent) {
    var c = parent.firstChild;
    while (c) {
      var next = c.nextSibling;
      if (c.nodeType === 1) {
        var tag = c.tagName.toUpperCase();
        if (DROPPED_TAGS[tag]) {
          parent.removeChild(c);
        } else if (!LABEL_TAGS[tag] || c.namespaceURI !== 'http://www.w3.org/1999/xhtml') {
          clean(c);
          while (c.firstChild) parent.insertBefore(c.firstChild, c);
          parent.removeChild(c);
        } else {
          for (var i = c.attributes.length - 1; i >= 0; i--) {
            var name = c.attributes[i].name.toLowerCase();
            if (!LABEL_ATTRS[name]) c.removeAttribute(c.attributes[i].name);
            else if (name === 'src' && !safeUrl(c.getAttribute('src'))) c.removeAttribute('src');
          }
          if (tag === 'IMG' && !c.hasAttribute('alt')) c.setAttribute('alt', '');
          clean(c);
        }
      } else if (c.nodeType !== 3) {
        parent.removeChild(c);
      }
      c = next;
    }
  }

  function parseOne(html) {
    var tpl = document.createElement('template');
    tpl.innerHTML = html;
    return tpl.content;
  }

  // Parses the labels of one menu in a single pass: each label in a
  // template of its own, so no markup reaches from one label into the next.
  function parseLabels(labels) {
    var out = [], i;
    var fast = true;
    for (i = 0; i < labels.length; i++) {
      labels[i] = labels[i] == null ? '' : String(labels[i]);
      if (/<\/?template/i.test(labels[i])) fast = false;
    }
    if (fast && labels.length > 1) {
      var all = parseOne('<template>' + labels.join('</template><template>') + '</template>');
      if (all.childNodes.length === labels.length) {
        for (i = 0; i < labels.length; i++) out.push(all.childNodes[i].content);
        return out;
      }
    }
    for (i = 0; i < labels.length; i++) out.push(parseOne(labels[i]));
    return out;
  }

  function labelFrom(html, parsed) {
    var span = document.createElement('span');
    span.className = 'qvfw-popup-label';
    if (html.indexOf('<') < 0 && html.indexOf('&') < 0) {
      span.textContent = html;
      return span;
    }
    clean(parsed);
    span.appendChild(parsed); // adopted from the inert document, not copied
    return span;
  }

  function addStyle() {
    if (styleAdded) return;
    styleAdded = true;
    var el = document.createElement('style');
    el.textContent =
      '.qvfw-popup{position:absolute;z-index:10000;display:flex;flex-direction:column;box-sizing:border-box;margin:0}' +
      '.qvfw-popup[hidden]{display:none}' +
      '.qvfw-popup-item{display:flex;align-items:center;justify-content:space-between;gap:4px;' +
      'cursor:default;text-decoration:none;box-sizing:border-box}' +
      'a.qvfw-popup-item{cursor:pointer}' +
      '.qvfw-popup-item:focus{outline:2px solid #1a5fb4;outline-offset:-2px}' +
      '.qvfw-popup-item img{flex:none;border:0}' +
      '.qvfw-popup-label img{vertical-align:middle;margin-right:3px}' +
      '.qvfw-popup-opens-below>img:last-child{transform:rotate(90deg)}' +
      '.qvfw-popup-trail{font-weight:bold}' +
      '.qvfw-popup-item[aria-current=page]{text-decoration:underline}';
    (document.head || document.documentElement).appendChild(el);
  }

  function readLayout(a) {
    a = a || [];
    var pct = a[21];
    return {
      width: num(a[0], 200), left: num(a[1], 0), top: num(a[2], 0),
      bgLink: a[3] || '', bgNoLink: a[4] || '', bgFolderLink: a[5] || '', bgFolderNoLink: a[6] || '',
      bgOver: a[7] || '', borderColor: a[8] || '', sepColor: a[9] || '', sepHeight: num(a[10], 0),
      borderStyle: a[11] || 'solid', borderWidth: num(a[12], 0), nextIcon: a[13] || '',
      imageWidth: num(a[14], 0), imageHeight: num(a[15], 0), pad: num(a[16], 0),
      keepHilite: a[17] !== false && a[17] !== 'false', navFrLoc: a[18] || '',
      childOverlap: num(a[19], 0), childOffset: num(a[20], 0),
      percentOver: pct === null || pct === undefined || isNaN(parseFloat(pct)) ? null : parseFloat(pct)
    };
  }

  // --- menus and items ---

  function Menu(id, parentItem) {
    this.id = String(id);
    this.parentItem = parentItem || null;
    this.top = parentItem ? parentItem.menu.top : this;
    this.depth = parentItem ? parentItem.menu.depth + 1 : 0;
    this.index = String(id).split('_')[0];
    this.cfg = parentItem ? this.top.cfg : readLayout(window['QvFwPopup' + id]);
    this.items = null;
    this.el = null;
    this.side = 'right';      // where it opened from its parent: right, left or below
    this.gap = null;          // the room kept in the parent menu when below its item
    this.hot = null;
    // For a top-level menu: the sub-ids of the active trail's items, the
    // current page's item marked 'page'.
    this.trail = parentItem ? null : trailOf(this.id);
  }

  // Walks the menu's arrays (without recursion) for the current page's item.
  function trailOf(id) {
    var trail = {};
    if (typeof window.QvFwCurrentPage !== 'function') return trail;
    var hrefs = [], subIds = [], pending = [id];
    while (pending.length) {
      var menuId = pending.pop();
      var data = window['QvFwPopup' + menuId];
      if (!Array.isArray(data)) continue;
      for (var i = menuId === id ? HEAD_LEN : 0, n = 1; i + 4 <= data.length; i += 4, n++) {
        hrefs.push(data[i + 1]);
        subIds.push(menuId + '_' + n);
        if (String(data[i + 3]) === '1') pending.push(menuId + '_' + n);
      }
    }
    var found = window.QvFwCurrentPage(hrefs);
    if (found < 0) return trail;
    var parts = subIds[found].split('_');
    for (var k = 2; k <= parts.length; k++) trail[parts.slice(0, k).join('_')] = true;
    trail[subIds[found]] = 'page';
    return trail;
  }

  Menu.prototype.build = function () {
    if (this.el) return;
    addStyle();
    var cfg = this.cfg;
    var data = window['QvFwPopup' + this.id] || [];
    var start = this.depth === 0 ? HEAD_LEN : 0;
    var el = document.createElement('div');
    el.className = 'qvfw-popup';
    el.id = 'qvfw-popup-' + this.id;
    el.setAttribute('role', 'menu');
    el.hidden = true;
    el.style.width = cfg.width + 'px';
    if (cfg.sepColor) el.style.backgroundColor = cfg.sepColor;
    if (cfg.sepHeight > 0) el.style.gap = cfg.sepHeight + 'px';
    if (cfg.borderWidth > 0) el.style.border = cfg.borderWidth + 'px ' + cfg.borderStyle + ' ' + (cfg.borderColor || 'currentColor');
    if (this.parentItem) el.setAttribute('aria-labelledby', this.parentItem.el.id);
    this.items = [];
    var frag = document.createDocumentFragment();
    var labels = [];
    for (var j = start; j + 4 <= data.length; j += 4) labels.push(data[j]);
    var parsed = parseLabels(labels);
    for (var i = start, n = 1; i + 4 <= data.length; i += 4, n++) {
      var item = new MenuItem(this, n, labels[n - 1], parsed[n - 1], data[i + 1], data[i + 2], data[i + 3]);
      this.items.push(item);
      frag.appendChild(item.el);
    }
    el.appendChild(frag);
    el._qvMenu = this;
    bindPanel(el);
    this.el = el;
    document.body.appendChild(el);
  };

  function MenuItem(menu, pos, html, parsed, href, target, hasChild) {
    this.menu = menu;
    this.pos = pos;
    this.href = safeUrl(href);
    this.subId = menu.id + '_' + pos;
    this.folder = String(hasChild) === '1';
    this.sub = null;
    var cfg = menu.cfg, ix = menu.index;
    var el = document.createElement(this.href ? 'a' : 'div');
    el.id = 'qvfw-popup-' + this.subId + '-item';
    el.setAttribute('role', 'menuitem');
    el.tabIndex = -1;
    if (this.href) {
      el.href = this.href;
      var t = target ? String(target) : (setting('isFrames', false) === true ? String(setting('mainFrName', '')) : '');
      if (t) el.target = t;
    }
    this.kindClass = 'QvFwPopup' + ix + (this.folder ? (this.href ? 'ITEMFOLDERLINK' : 'ITEMFOLDERNOLINK')
                                                    : (this.href ? 'ItemLink' : 'ItemNoLink'));
    this.bg = this.folder ? (this.href ? cfg.bgFolderLink : cfg.bgFolderNoLink) : (this.href ? cfg.bgLink : cfg.bgNoLink);
    el.className = 'qvfw-popup-item ' + this.kindClass;
    var trail = menu.top.trail;
    if (trail && trail[this.subId]) {
      el.classList.add('qvfw-popup-trail');
      if (trail[this.subId] === 'page') el.setAttribute('aria-current', 'page');
    }
    if (this.bg) el.style.backgroundColor = this.bg;
    if (cfg.pad > 0) el.style.padding = cfg.pad + 'px';
    el.appendChild(labelFrom(html, parsed));
    if (this.folder && Array.isArray(window['QvFwPopup' + this.subId])) {
      el.setAttribute('aria-haspopup', 'menu');
      el.setAttribute('aria-expanded', 'false');
      if (cfg.nextIcon) {
        var img = document.createElement('img');
        img.alt = '';
        img.src = safeUrl(cfg.nextIcon);
        if (cfg.imageWidth > 0) img.width = cfg.imageWidth;
        if (cfg.imageHeight > 0) img.height = cfg.imageHeight;
        el.appendChild(img);
      }
    }
    this.opens = el.hasAttribute('aria-haspopup');
    el._qvItem = this;
    this.el = el;
  }

  MenuItem.prototype.setHot = function (on) {
    var el = this.el, cls = 'QvFwPopup' + this.menu.index + 'ItemHilight';
    el.classList.toggle(cls, on);
    var over = this.menu.cfg.bgOver;
    el.style.backgroundColor = on && over ? over : (this.bg || '');
  };

  function hilite(menu, item) {
    if (menu.hot === item) return;
    if (menu.hot) menu.hot.setHot(false);
    menu.hot = item;
    if (item) item.setHot(true);
  }

  // --- opening and closing ---

  function isOpen(menu) { return chain.indexOf(menu) >= 0; }

  function viewport() {
    var d = document.documentElement;
    return { w: d.clientWidth || window.innerWidth, h: d.clientHeight || window.innerHeight };
  }

  // A top-level menu at (x, y) of the document, moved back inside the
  // viewport where it would reach past its right or bottom edge.
  function place(el, x, y) {
    el.style.left = x + 'px';
    el.style.top = y + 'px';
    var r = el.getBoundingClientRect(), vp = viewport();
    if (r.right > vp.w) el.style.left = Math.max(window.scrollX, x - (r.right - vp.w)) + 'px';
    if (r.bottom > vp.h && r.height < vp.h) el.style.top = Math.max(window.scrollY, y - (r.bottom - vp.h)) + 'px';
  }

  var BELOW_INDENT = 16;    // px a sub-menu below its item is set in from it

  // Where a sub-menu goes: beside its parent menu, level with the item that
  // opens it, on the side its parent opened to (first the right, with
  // CHILDOVERLAP or PERCENTOVER), else on the other side, where it fits in
  // the viewport without covering a menu it opened from. Where neither side
  // will do (a phone), it opens below that item, set in a little and as wide
  // as the rest of the item, and the parent menu makes room for it (a gap
  // after the item), so that it covers no item a finger may want next.
  // Either way it never covers the item that opened it.
  function placeSub(sub) {
    var item = sub.parentItem, cfg = sub.cfg, el = sub.el, vp = viewport();
    var pr = item.menu.el.getBoundingClientRect(), ir = item.el.getBoundingClientRect();
    el.style.width = cfg.width + 'px';
    var w = el.offsetWidth, h = el.offsetHeight;
    var y = ir.top + cfg.childOffset;
    if (y + h > vp.h && h < vp.h) y = Math.max(0, vp.h - h);
    var at = {
      right: Math.max(ir.right, cfg.percentOver !== null ? pr.left + pr.width * cfg.percentOver / 100
                                                         : pr.right - cfg.childOverlap),
      left: Math.min(ir.left, pr.left + cfg.childOverlap) - w
    };
    var sides = item.menu.side === 'left' ? ['left', 'right'] : ['right', 'left'];
    sub.side = 'below';
    for (var i = 0; i < sides.length; i++) {
      var x = at[sides[i]];
      if (x >= 0 && x + w <= vp.w && !coversChain({ left: x, right: x + w, top: y, bottom: y + h }, sub)) {
        sub.side = sides[i];
        el.style.left = x + window.scrollX + 'px';
        el.style.top = y + window.scrollY + 'px';
        break;
      }
    }
    setBelow(sub, sub.side === 'below');
  }

  // Whether a box (viewport pixels) would cover one of the open menus that
  // `sub` opens from, other than its own parent's edge.
  function coversChain(box, sub) {
    for (var m = sub.parentItem.menu.parentItem; m; m = m.menu.parentItem) {
      var r = m.menu.el.getBoundingClientRect();
      if (box.left < r.right && r.left < box.right && box.top < r.bottom && r.top < box.bottom) return true;
    }
    return false;
  }

  // Opens or ends the below-the-item layout of a sub-menu.
  function setBelow(sub, below) {
    if (below && !sub.gap) {
      sub.gap = document.createElement('div');
      sub.gap.className = 'qvfw-popup-gap';
      sub.gap.setAttribute('aria-hidden', 'true');
      sub.gap.style.flex = 'none';
      // The strip the indent leaves shows the item's own background.
      if (sub.parentItem.bg) sub.gap.style.backgroundColor = sub.parentItem.bg;
      var item = sub.parentItem.el;
      item.parentNode.insertBefore(sub.gap, item.nextSibling);
    } else if (!below && sub.gap) {
      sub.gap.parentNode.removeChild(sub.gap);
      sub.gap = null;
    }
    sub.parentItem.el.classList.toggle('qvfw-popup-opens-below', below);
    if (below) layoutBelow();
  }

  // The open sub-menus below their items: each as wide as the rest of its
  // item, then each gap as tall as its sub-menu (which holds the gaps of its
  // own sub-menus), from the deepest up, then each sub-menu placed into its
  // gap, from the top down.
  function layoutBelow() {
    var i, sub, ir, indent;
    for (i = 1; i < chain.length; i++) {
      sub = chain[i];
      if (!sub.gap) continue;
      ir = sub.parentItem.el.getBoundingClientRect();
      sub.el.style.width = ir.width - Math.min(BELOW_INDENT, ir.width / 4) + 'px';
    }
    for (i = chain.length - 1; i > 0; i--) {
      sub = chain[i];
      if (sub.gap) sub.gap.style.height = sub.el.offsetHeight + 'px';
    }
    for (i = 1; i < chain.length; i++) {
      sub = chain[i];
      if (!sub.gap) continue;
      ir = sub.parentItem.el.getBoundingClientRect();
      indent = Math.min(BELOW_INDENT, ir.width / 4);
      sub.el.style.left = ir.left + indent + window.scrollX + 'px';
      sub.el.style.top = ir.bottom + window.scrollY + 'px';
    }
  }

  function closeFrom(depth) {
    var closedBelow = false;
    while (chain.length > depth) {
      var m = chain.pop();
      hilite(m, null);
      if (m.el) m.el.hidden = true;
      if (m.gap) {
        m.gap.parentNode.removeChild(m.gap);
        m.gap = null;
        m.parentItem.el.classList.remove('qvfw-popup-opens-below');
        closedBelow = true;
      }
      if (m.parentItem) m.parentItem.el.setAttribute('aria-expanded', 'false');
    }
    if (closedBelow && chain.length > 1) layoutBelow();
    if (depth === 0 && opener) {
      opener.setAttribute('aria-expanded', 'false');
      opener = null;
    }
  }

  function closeAll() {
    cancelClose();
    closeFrom(0);
  }

  function openTop(menu, from) {
    cancelClose();
    if (isOpen(menu) && opener === from) return;
    closeAll();
    menu.build();
    menu.el.hidden = false;
    chain.push(menu);
    opener = from || null;
    var cfg = menu.cfg, x = 0, y = 0;
    if (cfg.left || cfg.top) {
      x = cfg.left; y = cfg.top;
    } else if (opener) {
      var r = opener.getBoundingClientRect();
      x = r.left + window.scrollX;
      y = r.bottom + window.scrollY;
    }
    place(menu.el, x, y);
    if (opener) {
      opener.setAttribute('aria-expanded', 'true');
      opener.setAttribute('aria-controls', menu.el.id);
    }
  }

  function openSub(item) {
    var parent = item.menu;
    closeFrom(parent.depth + 1);
    if (!item.opens) return null;
    if (!item.sub) item.sub = new Menu(item.subId, item);
    var sub = item.sub;
    sub.build();
    sub.el.hidden = false;
    chain.push(sub);
    item.el.setAttribute('aria-expanded', 'true');
    placeSub(sub);
    return sub;
  }

  function cancelClose() {
    if (closeTimer) clearTimeout(closeTimer);
    closeTimer = 0;
  }

  function scheduleClose() {
    cancelClose();
    var secs = num(setting('secondsVisible', 1), 1);
    if (secs < 0 || !chain.length) return;
    closeTimer = setTimeout(function () {
      closeTimer = 0;
      if (!inMenus(document.activeElement)) closeAll();
    }, secs * 1000);
  }

  function inMenus(node) {
    if (!node || node.nodeType !== 1) return false;
    for (var i = 0; i < chain.length; i++) if (chain[i].el && chain[i].el.contains(node)) return true;
    return false;
  }

  function inOpener(node) {
    return !!(opener && node && opener.contains(node));
  }

  function focusItem(menu, which) {
    var items = menu.items;
    if (!items || !items.length) return;
    var i = which === 'last' ? items.length - 1 : which === 'first' ? 0 : which;
    items[i].el.focus();
  }

  // --- events inside the menus ---

  function itemOf(e) {
    var el = e.target && e.target.closest ? e.target.closest('.qvfw-popup-item') : null;
    return el && el._qvItem ? el._qvItem : null;
  }

  function bindPanel(el) {
    el.addEventListener('pointerover', function (e) {
      if (e.pointerType !== 'mouse') return;
      cancelClose();
      var item = itemOf(e);
      if (!item) return;
      var menu = item.menu;
      if (!menu.cfg.keepHilite) for (var i = 0; i < menu.depth; i++) hilite(chain[i], null);
      hilite(menu, item);
      if (item.opens) {
        if (!item.sub || !isOpen(item.sub)) openSub(item);
      } else {
        closeFrom(menu.depth + 1);
      }
    });
    el.addEventListener('pointerleave', function (e) {
      if (e.pointerType !== 'mouse') return;
      if (!inMenus(e.relatedTarget) && !inOpener(e.relatedTarget)) scheduleClose();
    });
    el.addEventListener('focusin', function (e) {
      var item = itemOf(e);
      if (item) hilite(item.menu, item);
    });
    el.addEventListener('click', function (e) {
      var item = itemOf(e);
      if (!item) return;
      if (item.opens) {
        var subOpen = item.sub && isOpen(item.sub);
        // A tap (or a click on a folder without a link) opens the sub-menu;
        // a second tap follows the folder's link, if it has one.
        if (!subOpen || (!item.href && lastPointer !== 'mouse')) {
          e.preventDefault();
          if (subOpen) closeFrom(item.menu.depth + 1);
          else { hilite(item.menu, item); openSub(item); }
          return;
        }
        if (!item.href) { e.preventDefault(); return; }
      }
      if (item.href) closeAll();
    });
    el.addEventListener('keydown', function (e) {
      var item = itemOf(e);
      if (!item || e.altKey || e.ctrlKey || e.metaKey) return;
      var menu = item.menu, items = menu.items, i = items.indexOf(item);
      switch (e.key) {
        case 'ArrowDown': focusItem(menu, (i + 1) % items.length); break;
        case 'ArrowUp': focusItem(menu, (i - 1 + items.length) % items.length); break;
        case 'Home': focusItem(menu, 'first'); break;
        case 'End': focusItem(menu, 'last'); break;
        case 'ArrowRight':
          if (!item.opens) return;
          var sub = openSub(item);
          if (sub) focusItem(sub, 'first');
          break;
        case 'ArrowLeft':
        case 'Escape':
          if (menu.depth > 0) {
            closeFrom(menu.depth);
            menu.parentItem.el.focus();
          } else if (e.key === 'Escape') {
            var back = opener;
            closeAll();
            if (back) back.focus();
          } else {
            return;
          }
          break;
        case 'Enter':
        case ' ':
          if (item.opens && (!item.href || e.key === ' ')) {
            var s = openSub(item);
            if (s) focusItem(s, 'first');
          } else if (item.href) {
            if (e.key === ' ') item.el.click();
            else return; // the link's own Enter follows it (and the click handler closes the menus)
          }
          break;
        case 'Tab':
          var o = opener;
          closeAll();
          if (o) o.focus(); // the Tab then moves on from the opener
          return;
        default: return;
      }
      e.preventDefault();
      e.stopPropagation();
    });
  }

  // --- the element that opens a menu ---

  function focusable(el) {
    if (el.tabIndex >= 0 && (el.hasAttribute('tabindex') || /^(A|BUTTON|INPUT|SELECT|TEXTAREA)$/.test(el.tagName))) {
      return el.tagName !== 'A' || el.hasAttribute('href');
    }
    return false;
  }

  function enhanceOpener(el, menu) {
    if (!el || el.nodeType !== 1 || el._qvMenu) return;
    el._qvMenu = menu;
    el.setAttribute('aria-haspopup', 'menu');
    el.setAttribute('aria-expanded', isOpen(menu) && opener === el ? 'true' : 'false');
    if (!focusable(el)) {
      el.tabIndex = 0;
      if (!el.hasAttribute('role')) el.setAttribute('role', 'button');
    }
    el.addEventListener('keydown', function (e) {
      if (e.altKey || e.ctrlKey || e.metaKey) return;
      var m = el._qvMenu;
      switch (e.key) {
        case 'Enter': case ' ': case 'ArrowDown':
          openTop(m, el); focusItem(m, 'first'); break;
        case 'ArrowUp':
          openTop(m, el); focusItem(m, 'last'); break;
        case 'Escape':
          if (!isOpen(m)) return;
          closeAll(); break;
        default: return;
      }
      e.preventDefault();
    });
    el.addEventListener('pointerdown', function (e) {
      el._qvWasOpen = isOpen(el._qvMenu) && opener === el;
      lastPointer = e.pointerType || 'mouse';
    });
    el.addEventListener('click', function (e) {
      var m = el._qvMenu, href = el.getAttribute('href');
      if (lastPointer !== 'mouse') {
        // A tap opens the menu (the browser's compatibility mouseover may
        // already have done so); tapping again closes it.
        e.preventDefault();
        if (el._qvWasOpen) closeAll();
        else openTop(m, el);
        return;
      }
      if (setting('clickStart', true) !== false) openTop(m, el);
      if (href === '#' || href === '') e.preventDefault();
    });
  }

  function scanOpeners() {
    var found = document.querySelectorAll('[onmouseover],[onmouseout]');
    for (var i = 0; i < found.length; i++) {
      var el = found[i];
      var code = (el.getAttribute('onmouseover') || '') + ' ' + (el.getAttribute('onmouseout') || '');
      var m = /popUp\s*\(\s*elMenu(\d+)\b/.exec(code);
      if (m && menus[m[1]]) enhanceOpener(el, menus[m[1]]);
    }
  }

  // --- the page's entry points ---

  function startIt() {
    var names = Object.keys(window);
    for (var i = 0; i < names.length; i++) {
      var m = /^QvFwPopup(\d+)$/.exec(names[i]);
      if (!m || menus[m[1]] || !Array.isArray(window[names[i]])) continue;
      var menu = new Menu(m[1]);
      menus[m[1]] = menu;
      window['elMenu' + m[1]] = menu;
    }
  }

  function popUp(menu, e) {
    if (!(menu instanceof Menu)) return;
    var type = e && e.type;
    var from = e && e.currentTarget && e.currentTarget.nodeType === 1 ? e.currentTarget : null;
    if (from) enhanceOpener(from, menu);
    if (type === 'mouseout' || type === 'blur' || type === 'focusout') {
      var to = e.relatedTarget;
      if (!inMenus(to) && !(from && to && from.contains(to))) scheduleClose();
      return;
    }
    if (type === 'mouseover' && e.sourceCapabilities && e.sourceCapabilities.firesTouchEvents) {
      lastPointer = 'touch';
    }
    openTop(menu, from || opener);
  }

  document.addEventListener('pointerdown', function (e) {
    lastPointer = e.pointerType || 'mouse';
    if (!chain.length || inMenus(e.target) || inOpener(e.target)) return;
    if (setting('clickKill', true) !== false) closeAll();
  }, true);

  document.addEventListener('keydown', function (e) {
    if (e.key !== 'Escape' || !chain.length) return;
    var back = inMenus(document.activeElement) ? opener : null;
    closeAll();
    if (back) back.focus();
  });

  document.addEventListener('focusin', function (e) {
    if (chain.length && !inMenus(e.target) && !inOpener(e.target)) closeAll();
  });

  // A new width moves the layout under the menus; a new height alone (a
  // phone's address bar sliding away) does not.
  var lastWidth = window.innerWidth;
  window.addEventListener('resize', function () {
    if (window.innerWidth !== lastWidth && chain.length) closeAll();
    lastWidth = window.innerWidth;
  });

  function ready() { startIt(); scanOpeners(); }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', ready);
  else ready();

  window.startIt = startIt;
  window.popUp = popUp;
})();
