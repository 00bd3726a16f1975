/*
 * QvFwToc.js: expandable table of contents.
 *
 * The page script creates one QvFwToc_toc object per tree, sets its style
 * classes, options and icons, builds the nodes with makeFolder/makeItem and
 * insertNode, and calls display(rootNode, expandLevel) from a script element
 * placed where the tree is to appear. expandAll() and collapseAll() are
 * called from links.
 *
 * The tree is an ARIA tree: one tab stop, arrow keys move and open/close,
 * Home/End jump, Enter follows a link or toggles a folder. Which folders are
 * open is kept per page and tree in browser storage; when storage is blocked
 * the tree still works, it just forgets.
 *
 * With QvFwCurrent.js loaded first, the node of the current page is marked
 * aria-current="page", its branch is open and it holds the tab stop.
 */
(function () {
  'use strict';
  // Each renderer loads the library with its own script tag: load once.
  if (typeof window.QvFwToc_toc === 'function') return;

  var STORE_PREFIX = 'QvFwToc:';
  var SAFE_SCHEMES = /^(https?|ftp|mailto|tel|news)$/i;
  var styleAdded = false;
  var decoder = null;

  // Item texts arrive HTML-encoded; they are shown as plain text.
  function plainText(s) {
    s = s == null ? '' : String(s);
    if (s.indexOf('&') < 0 && s.indexOf('<') < 0) return s;
    if (!decoder) decoder = document.createElement('template');
    decoder.innerHTML = s;
    var text = decoder.content.textContent;
    decoder.innerHTML = '';
    return text;
  }

  // Links and icons from the tree: script and data URLs are refused.
  function safeUrl(u) {
    u = u == null ? '' : String(u).trim();
    var m = /^([a-z][a-z0-9+.\-]*):/i.exec(u.replace(/[\u0000-\u0020]/g, ''));
    if (m && !SAFE_SCHEMES.test(m[1])) return '';
    return u;
  }

  function toInt(v) {
    var n = parseInt(v, 10);
    return isNaN(n) || n <= 0 ? 0 : n;
  }

  function addStyle() {
    if (styleAdded) return;
    styleAdded = true;
    var css =
      '.qvfw-toc ul{list-style:none;margin:0;padding:0}' +
      '.qvfw-toc li{margin:0;padding:0}' +
      '.qvfw-toc li:focus{outline:none}' +
      '.qvfw-toc li:focus>.qvfw-toc-row{outline:2px solid #1a5fb4;outline-offset:-2px}' +
      '.qvfw-toc-row{display:flex;align-items:center;white-space:nowrap}' +
      '.qvfw-toc-row img{display:block;flex:none;border:0}' +
      '.qvfw-toc-text{padding:0 4px}' +
      '.qvfw-toc-toggle,.qvfw-toc-fold{cursor:pointer}' +
      '.qvfw-toc-current>.qvfw-toc-row .qvfw-toc-text{background:#dde7f7;border-radius:2px}';
    var el = document.createElement('style');
    el.textContent = css;
    (document.head || document.documentElement).appendChild(el);
  }

  function openStorage() {
    var names = ['localStorage', 'sessionStorage'];
    for (var i = 0; i < names.length; i++) {
      try {
        var s = window[names[i]];
        var probe = STORE_PREFIX + 'probe';
        s.setItem(probe, '1');
        s.removeItem(probe);
        return s;
      } catch (e) { /* blocked or full: try the next one */ }
    }
    return null;
  }

  function TocNode(toc, folder, text, href, target, icon) {
    this.toc = toc;
    this.id = toc._nodes.length;
    toc._nodes.push(this);
    this.folder = folder;
    this.text = text;
    this.href = href;
    this.target = target;
    this.icon = icon;
    this.parent = null;
    this.children = [];
    this.pos = 0;          // position among its parent's children
    this.depth = 0;
    this.expanded = false;
    this.li = null;        // rendered element, null until shown
    this.toggleImg = null;
    this.iconImg = null;
    this.group = null;     // rendered list of children
  }

  TocNode.prototype.hasKids = function () { return this.children.length > 0; };
  TocNode.prototype.isLast = function () {
    return !this.parent || this.pos === this.parent.children.length - 1;
  };

  function QvFwToc_toc(name) {
    this.name = String(name == null ? '' : name);
    this.styleItemLink = '';
    this.styleItemNoLink = '';
    this.styleItemFolderLink = '';
    this.styleItemFolderNoLink = '';
    this.showRoot = true;
    this.showIcons = true;
    this.showTextLinks = true;
    this.iconPath = '';
    this.iconWidth = '24';
    this.iconHeight = '22';
    this.iconEmpty = this.iconPlus = this.iconPlus1 = this.iconPlus2 = '';
    this.iconMinus = this.iconMinus1 = this.iconMinus2 = '';
    this.iconLine1 = this.iconLine2 = this.iconLine3 = '';
    this.iconItem = this.iconFolderExpanded = this.iconFolderCollapsed = '';
    this._nodes = [];
    this._root = null;
    this._el = null;
    this._tree = null;
    this._current = null;  // the node that holds the tab stop
    this._page = null;     // the node of the current page
    this._storage = undefined;
    // A tree without items never defines its root node variable, yet the
    // display call names it: give it a value so that call does not throw.
    var rootVar = this.name + '_node1';
    if (/^[A-Za-z_$][\w$]*$/.test(this.name) && !(rootVar in window)) {
      try { window[rootVar] = null; } catch (e) { /* read-only global */ }
    }
  }

  QvFwToc_toc.prototype.makeFolder = function (text, href, target, icon) {
    return new TocNode(this, true, plainText(text), safeUrl(href), String(target || ''), String(icon || ''));
  };

  QvFwToc_toc.prototype.makeItem = function (text, href, target, icon) {
    return new TocNode(this, false, plainText(text), safeUrl(href), String(target || ''), String(icon || ''));
  };

  QvFwToc_toc.prototype.insertNode = function (parent, child) {
    if (!(parent instanceof TocNode) || !(child instanceof TocNode) || child.parent) return;
    // A node never goes under itself or under one of its own descendants:
    // such a loop would make every walk of the tree endless. (The output for
    // a legacy editor-file tree names a node as its own parent.)
    for (var p = parent; p; p = p.parent) if (p === child) return;
    child.parent = parent;
    child.pos = parent.children.length;
    parent.children.push(child);
  };

  // --- state kept across page loads ---

  QvFwToc_toc.prototype._storeKey = function () {
    return STORE_PREFIX + location.pathname + '#' + this.name;
  };

  QvFwToc_toc.prototype._loadState = function () {
    if (this._storage === undefined) this._storage = openStorage();
    if (!this._storage) return null;
    try {
      var saved = JSON.parse(this._storage.getItem(this._storeKey()) || 'null');
      // Only a state saved for a tree of the same size is trusted.
      if (saved && saved.n === this._nodes.length && saved.open instanceof Array) return saved.open;
    } catch (e) { /* unreadable: start fresh */ }
    return null;
  };

  QvFwToc_toc.prototype._saveState = function () {
    if (this._storage === undefined) this._storage = openStorage();
    if (!this._storage) return;
    var open = [];
    for (var i = 0; i < this._nodes.length; i++) {
      if (this._nodes[i].expanded && this._nodes[i].folder) open.push(i);
    }
    try {
      this._storage.setItem(this._storeKey(), JSON.stringify({ n: this._nodes.length, open: open }));
    } catch (e) { /* full or blocked: keep working without it */ }
  };

  // --- rendering ---

  // Icons are clones of one prepared image: cheaper than building each.
  QvFwToc_toc.prototype._img = function (src, cls) {
    if (!this._imgProto) {
      var proto = document.createElement('img');
      proto.alt = '';
      var w = toInt(this.iconWidth), h = toInt(this.iconHeight);
      if (w) proto.width = w;
      if (h) proto.height = h;
      this._imgProto = proto;
    }
    var img = this._imgProto.cloneNode(false);
    if (src) img.src = src;
    if (cls) img.className = cls;
    return img;
  };

  QvFwToc_toc.prototype._toggleSrc = function (node) {
    if (node.depth === 0) {
      if (!node.hasKids()) return this.iconEmpty;
      return node.expanded ? this.iconMinus2 : this.iconPlus2;
    }
    var last = node.isLast();
    if (!node.hasKids()) return last ? this.iconLine3 : this.iconLine2;
    if (node.expanded) return last ? this.iconMinus1 : this.iconMinus;
    return last ? this.iconPlus1 : this.iconPlus;
  };

  QvFwToc_toc.prototype._iconSrc = function (node) {
    if (node.icon) {
      var own = node.icon;
      if (own.indexOf('/') < 0 && own.indexOf(':') < 0 && this.iconPath) own = this.iconPath + '/' + own;
      return safeUrl(own);
    }
    if (!node.folder) return this.iconItem;
    return node.expanded && node.hasKids() ? this.iconFolderExpanded : this.iconFolderCollapsed;
  };

  // cols: for each shown ancestor below the root, whether its line goes on.
  QvFwToc_toc.prototype._renderNode = function (node, cols) {
    var li = document.createElement('li');
    li.setAttribute('role', 'treeitem');
    li.tabIndex = -1;
    li.setAttribute('aria-level', String(this.showRoot ? node.depth + 1 : node.depth));
    li._qvNode = node;
    node.li = li;

    var row = document.createElement('div');
    row.className = 'qvfw-toc-row';
    for (var i = 0; i < cols.length; i++) row.appendChild(this._img(cols[i] ? this.iconLine1 : this.iconEmpty));
    node.toggleImg = this._img(this._toggleSrc(node), node.hasKids() ? 'qvfw-toc-toggle' : '');
    row.appendChild(node.toggleImg);

    var href = node.href;
    var link = null;
    if (href) {
      link = document.createElement('a');
      link.href = href;
      if (node.target) link.target = node.target;
      link.tabIndex = -1;
    }
    var textLinked = link && (this.showTextLinks !== false || this.showIcons === false);
    if (this.showIcons !== false) {
      node.iconImg = this._img(this._iconSrc(node), node.folder ? 'qvfw-toc-fold' : '');
      if (link && !textLinked) {
        link.appendChild(node.iconImg);
        row.appendChild(link);
      } else {
        row.appendChild(node.iconImg);
      }
    }
    var label = textLinked ? link : document.createElement('span');
    label.textContent = node.text;
    label.id = this.name + '-n' + node.id;
    var cls = node.folder ? (href ? this.styleItemFolderLink : this.styleItemFolderNoLink)
                          : (href ? this.styleItemLink : this.styleItemNoLink);
    label.className = 'qvfw-toc-text' + (cls ? ' ' + cls : '') + (node.folder && !href ? ' qvfw-toc-fold' : '');
    if (node === this._page) {
      label.setAttribute('aria-current', 'page');
      li.classList.add('qvfw-toc-current');
    }
    row.appendChild(label);
    li.setAttribute('aria-labelledby', label.id);
    li.appendChild(row);

    if (node.hasKids()) {
      li.setAttribute('aria-expanded', node.expanded ? 'true' : 'false');
      if (node.expanded) this._renderGroup(node, cols);
    }
    return li;
  };

  QvFwToc_toc.prototype._childCols = function (node) {
    var cols = [];
    for (var p = node; p && p.depth > 0; p = p.parent) cols.push(!p.isLast());
    return cols.reverse();
  };

  QvFwToc_toc.prototype._renderGroup = function (node, cols) {
    var ul = document.createElement('ul');
    ul.setAttribute('role', 'group');
    var childCols = node.depth > 0 ? cols.concat([!node.isLast()]) : cols;
    for (var i = 0; i < node.children.length; i++) ul.appendChild(this._renderNode(node.children[i], childCols));
    node.group = ul;
    node.li.appendChild(ul);
  };

  QvFwToc_toc.prototype._render = function () {
    var root = this._root;
    this._imgProto = null; // the icon size may have changed since the last drawing
    this._nodes.forEach(function (n) { n.li = n.group = n.toggleImg = n.iconImg = null; });
    var ul = document.createElement('ul');
    ul.setAttribute('role', 'tree');
    ul.setAttribute('aria-label', root.text);
    if (this.showRoot !== false) {
      ul.appendChild(this._renderNode(root, []));
    } else {
      root.expanded = true;
      for (var i = 0; i < root.children.length; i++) ul.appendChild(this._renderNode(root.children[i], []));
    }
    this._tree = ul;
    this._el.textContent = '';
    this._el.appendChild(ul);
    var top = this._topNodes();
    if (!this._current || !this._current.li || !this._visible(this._current)) this._current = top[0] || null;
    if (this._current) this._current.li.tabIndex = 0;
  };

  QvFwToc_toc.prototype._topNodes = function () {
    if (!this._root) return [];
    return this.showRoot !== false ? [this._root] : this._root.children;
  };

  QvFwToc_toc.prototype._visible = function (node) {
    for (var p = node.parent; p; p = p.parent) {
      if (p === this._root && this.showRoot === false) return true;
      if (!p.expanded) return false;
    }
    return node === this._root ? this.showRoot !== false : true;
  };

  QvFwToc_toc.prototype._refresh = function (node) {
    if (node.toggleImg) node.toggleImg.src = this._toggleSrc(node) || '';
    if (node.iconImg && !node.icon) node.iconImg.src = this._iconSrc(node) || '';
    if (node.li && node.hasKids()) node.li.setAttribute('aria-expanded', node.expanded ? 'true' : 'false');
  };

  QvFwToc_toc.prototype._setExpanded = function (node, open) {
    if (!node.hasKids() || node.expanded === open) return;
    node.expanded = open;
    if (node.li) {
      if (open && !node.group) this._renderGroup(node, node.parent ? this._childCols(node.parent) : []);
      else if (node.group) node.group.hidden = !open;
      this._refresh(node);
    }
    if (!open && this._current && this._current !== node && this._isInside(this._current, node)) {
      var hadFocus = this._tree && this._tree.contains(document.activeElement);
      this._moveTo(node, hadFocus);
    }
    this._saveState();
  };

  QvFwToc_toc.prototype._isInside = function (node, ancestor) {
    for (var p = node.parent; p; p = p.parent) if (p === ancestor) return true;
    return false;
  };

  QvFwToc_toc.prototype.display = function (root, level) {
    var here = document.currentScript;
    var box = document.createElement('div');
    box.className = 'qvfw-toc';
    if (this._el && this._el.parentNode) {
      this._el.parentNode.replaceChild(box, this._el);
    } else if (here && here.parentNode) {
      here.parentNode.insertBefore(box, here.nextSibling);
    } else {
      (document.body || document.documentElement).appendChild(box);
    }
    this._el = box;
    if (!(root instanceof TocNode)) return;
    addStyle();
    this._root = root;
    this._current = null;
    this._page = this._findPage();

    var expandLevel = parseInt(level, 10);
    if (isNaN(expandLevel)) expandLevel = 1;
    var saved = this._loadState();
    var open = {};
    if (saved) for (var k = 0; k < saved.length; k++) open[saved[k]] = true;

    // Depth-first walk with an explicit stack: deep trees cannot overflow it.
    root.depth = 0;
    var stack = [root];
    while (stack.length) {
      var n = stack.pop();
      n.expanded = n.hasKids() && (saved ? !!open[n.id] : n.depth < expandLevel);
      for (var i = n.children.length - 1; i >= 0; i--) {
        n.children[i].depth = n.depth + 1;
        stack.push(n.children[i]);
      }
    }
    // The current page's branch is open, whatever was saved.
    if (this._page) {
      for (var up = this._page.parent; up; up = up.parent) up.expanded = true;
      this._current = this._page;
    }
    this._render();
    this._bind();
  };

  // The node of the current page among this tree's nodes, or null.
  QvFwToc_toc.prototype._findPage = function () {
    if (typeof window.QvFwCurrentPage !== 'function') return null;
    var hrefs = this._nodes.map(function (n) { return n.href; });
    var found = window.QvFwCurrentPage(hrefs);
    return found >= 0 ? this._nodes[found] : null;
  };

  QvFwToc_toc.prototype._setAll = function (open) {
    if (!this._root) return;
    for (var i = 0; i < this._nodes.length; i++) {
      var n = this._nodes[i];
      n.expanded = open && n.hasKids();
    }
    var hadFocus = this._tree && this._tree.contains(document.activeElement);
    if (this._current && !open && !this._visible(this._current)) {
      var p = this._current;
      while (p.parent && !this._visible(p)) p = p.parent;
      this._current = p;
    }
    if (this._el) {
      this._render();
      this._bind();
      if (hadFocus && this._current) this._current.li.focus();
    }
    this._saveState();
  };

  QvFwToc_toc.prototype.expandAll = function () { this._setAll(true); };
  QvFwToc_toc.prototype.collapseAll = function () { this._setAll(false); };

  // --- keyboard and mouse ---

  QvFwToc_toc.prototype._moveTo = function (node, focus) {
    if (!node || !node.li) return;
    if (this._current && this._current.li) this._current.li.tabIndex = -1;
    this._current = node;
    node.li.tabIndex = 0;
    if (focus) node.li.focus();
  };

  QvFwToc_toc.prototype._lastVisible = function (node) {
    while (node.expanded && node.hasKids()) node = node.children[node.children.length - 1];
    return node;
  };

  QvFwToc_toc.prototype._nextVisible = function (node) {
    if (node.expanded && node.hasKids()) return node.children[0];
    for (var n = node; n; n = n.parent) {
      if (n === this._root) return null;
      if (!n.isLast()) return n.parent.children[n.pos + 1];
      if (n.parent === this._root && this.showRoot === false) return null;
    }
    return null;
  };

  QvFwToc_toc.prototype._prevVisible = function (node) {
    if (node === this._root) return null;
    if (node.pos > 0) return this._lastVisible(node.parent.children[node.pos - 1]);
    if (node.parent === this._root && this.showRoot === false) return null;
    return node.parent;
  };

  QvFwToc_toc.prototype._activate = function (node) {
    var link = node.li && node.li.querySelector(':scope > .qvfw-toc-row a');
    if (link) link.click();
    else if (node.hasKids()) this._setExpanded(node, !node.expanded);
  };

  QvFwToc_toc.prototype._onKey = function (e) {
    var li = e.target.closest ? e.target.closest('li[role=treeitem]') : null;
    if (!li || !li._qvNode || e.altKey || e.ctrlKey || e.metaKey) return;
    var node = li._qvNode, target = null, top = this._topNodes();
    switch (e.key) {
      case 'ArrowDown': target = this._nextVisible(node); break;
      case 'ArrowUp': target = this._prevVisible(node); break;
      case 'Home': target = top[0]; break;
      case 'End': target = top.length ? this._lastVisible(top[top.length - 1]) : null; break;
      case 'ArrowRight':
        if (node.hasKids()) {
          if (!node.expanded) this._setExpanded(node, true);
          else target = node.children[0];
        }
        break;
      case 'ArrowLeft':
        if (node.expanded && node.hasKids()) this._setExpanded(node, false);
        else if (node.parent && this._visible(node.parent)) target = node.parent;
        break;
      case 'Enter': this._activate(node); break;
      case ' ':
        if (node.hasKids()) this._setExpanded(node, !node.expanded);
        else this._activate(node);
        break;
      case '*':
        var sibs = node.parent ? node.parent.children : [node];
        for (var i = 0; i < sibs.length; i++) this._setExpanded(sibs[i], true);
        break;
      default: return;
    }
    e.preventDefault();
    if (target) this._moveTo(target, true);
  };

  QvFwToc_toc.prototype._onClick = function (e) {
    var t = e.target;
    var li = t.closest ? t.closest('li[role=treeitem]') : null;
    if (!li || !li._qvNode) return;
    var node = li._qvNode;
    this._moveTo(node, false);
    var cl = t.classList;
    if (cl && (cl.contains('qvfw-toc-toggle') || cl.contains('qvfw-toc-fold')) && node.hasKids() && !t.closest('a')) {
      this._setExpanded(node, !node.expanded);
    }
  };

  QvFwToc_toc.prototype._bind = function () {
    var self = this, tree = this._tree;
    tree.addEventListener('keydown', function (e) { self._onKey(e); });
    tree.addEventListener('click', function (e) { self._onClick(e); });
    tree.addEventListener('focusin', function (e) {
      var li = e.target.closest && e.target.closest('li[role=treeitem]');
      if (li && li._qvNode && li._qvNode !== self._current) self._moveTo(li._qvNode, false);
    });
  };

  window.QvFwToc_toc = QvFwToc_toc;
})();
