// The tree editor of the sample site (edit.asp): shows a tree as a WAI-ARIA
// tree (role tree/treeitem/group, roving tabindex, arrow keys, Home/End),
// edits it (add, rename, side-panel fields, delete, move by keyboard and by
// drag and drop, undo and redo) and saves it as the exchange's text. A save
// names the version it started from (If-Match); when the stored tree changed
// meanwhile the server refuses it (409) and the editor shows both texts'
// differences, keeping the edit until the user reloads or overwrites.
(function () {
  'use strict';

  var SEPARATOR = ';';
  var FIELDS = ['text', 'href', 'target', 'icon', 'shortcut', 'date', 'folder', 'acl'];

  var root = document.getElementById('editor');
  if (!root) return;
  var treeEl = document.getElementById('tree');
  var panel = document.getElementById('panel');
  var statusEl = document.getElementById('status');
  var problemsEl = document.getElementById('problems');
  var conflictEl = document.getElementById('conflict');
  var diffEl = document.getElementById('diff');
  var textMode = document.getElementById('text-mode');
  var textArea = document.getElementById('text');
  var fieldProblem = document.getElementById('field-problem');
  var readOnly = root.getAttribute('data-readonly') === '1';
  var downloadUrl = root.getAttribute('data-download');
  var saveUrl = root.getAttribute('data-save');
  var baseTitle = document.title;

  // --- the tree as text -------------------------------------------------

  // A node of the edited tree: the item's values as the text holds them
  // (access list as written), its children, and the view's state.
  function makeNode(values, parent) {
    var node = { parent: parent || null, children: [], expanded: false, el: null, group: null };
    FIELDS.forEach(function (f) { node[f] = f === 'folder' ? false : ''; });
    if (values) Object.keys(values).forEach(function (k) { node[k] = values[k]; });
    return node;
  }

  function TextProblem(line, message) {
    this.message = 'line ' + line + ': ' + message;
  }

  // The values of one line, cut as the server's loader cuts it.
  function cut(line) {
    var pieces = line.split(SEPARATOR);
    if (pieces.length && pieces[pieces.length - 1] === '') pieces.pop();
    return pieces;
  }

  function levelOf(piece, line) {
    var text = (piece === undefined ? '' : piece).trim();
    if (!/^[-+]?\d+(\.\d+)?$/.test(text)) throw new TextProblem(line, "the level '" + (piece || '') + "' is not a number");
    return Math.round(Number(text));
  }

  // Builds the tree of a text: an optional back-link line ("-1"), the top
  // item, then its descendants by level, linked as the server's loader
  // links them (deeper: a child of the line before; equal: its sibling;
  // higher: a sibling of the last item at that depth).
  function parse(text) {
    var lines = text.split(/\r?\n/);
    while (lines.length && lines[lines.length - 1].trim() === '') lines.pop();
    var at = 0;
    var back = null;
    if (lines.length && cut(lines[0])[0] === '-1') {
      var b = cut(lines[0]);
      back = { text: b[1] || '', href: b[2] || '', target: b[3] || '' };
      at = 1;
    }
    if (at >= lines.length) throw new TextProblem(at + 1, 'a tree needs at least one item line');
    var top = null, topLevel = 0, previous = null, previousLevel = 0;
    var lastAtDepth = [];
    for (var i = at; i < lines.length; i++) {
      var number = i + 1;
      if (lines[i].trim() === '') throw new TextProblem(number, 'the line is empty; an empty line would end the tree');
      var p = cut(lines[i]);
      var level = levelOf(p[0], number);
      var values = {
        text: p[1] || '', href: p[2] || '', target: p[3] || '', icon: p[4] || '',
        shortcut: p[5] || '', date: p[6] || '', folder: p[7] === 'YES', acl: p[8] || '',
      };
      if (!top) {
        top = makeNode(values, null);
        top.expanded = true;
        topLevel = level;
        previous = top;
        previousLevel = level;
        lastAtDepth[0] = top;
        continue;
      }
      var depth = level - topLevel;
      if (depth <= 0) throw new TextProblem(number, 'the level ' + level + ' is not below the top item; a tree has one top item');
      var parent;
      if (level > previousLevel) parent = previous;
      else if (level === previousLevel) parent = previous.parent;
      else if (lastAtDepth[depth]) parent = lastAtDepth[depth].parent;
      else throw new TextProblem(number, 'no item of level ' + level + ' comes before it, so it has no parent');
      var node = makeNode(values, parent);
      parent.children.push(node);
      lastAtDepth[depth] = node;
      previous = node;
      previousLevel = level;
    }
    return { back: back, top: top, topLevel: topLevel };
  }

  // The text of the tree, each item at its depth below the top item.
  function serialize(doc, lineBreak) {
    var out = [];
    var back = doc.back;
    if (back && /[^ ]/.test(back.text)) out.push(['-1', back.text, back.href, back.target, ''].join(SEPARATOR));
    var stack = [[doc.top, doc.topLevel]];
    while (stack.length) {
      var entry = stack.pop();
      var n = entry[0];
      out.push([entry[1], n.text, n.href, n.target, n.icon, n.shortcut, n.date, n.folder ? 'YES' : '', n.acl, ''].join(SEPARATOR));
      for (var i = n.children.length - 1; i >= 0; i--) stack.push([n.children[i], entry[1] + 1]);
    }
    return out.join(lineBreak || '\r\n');
  }

  function countItems(node) {
    var count = 0, stack = [node];
    while (stack.length) { var n = stack.pop(); count++; for (var i = 0; i < n.children.length; i++) stack.push(n.children[i]); }
    return count;
  }

  // --- state ------------------------------------------------------------

  var doc = null;            // { back, top, topLevel }
  var version = null;        // the ETag the edit started from
  var selected = null;
  var undoStack = [], redoStack = [];
  var nextChangeId = 1;
  var savedChangeId = 0;     // the change on top of the undo stack when last saved or loaded
  var saving = false;
  var conflictVersion = null;

  function topChangeId() { return undoStack.length ? undoStack[undoStack.length - 1].id : 0; }
  function isDirty() { return topChangeId() !== savedChangeId || (textMode.hidden === false && textArea.value !== textShown); }
  var textShown = '';

  function setStatus(text) { statusEl.textContent = text; }
  function showDirty() {
    var dirty = isDirty();
    root.classList.toggle('qv-dirty', dirty);
    document.title = (dirty ? '* ' : '') + baseTitle;
    if (!saving) setStatus(dirty ? 'Unsaved changes' : 'All changes saved');
    updateButtons();
  }

  // --- drawing ----------------------------------------------------------

  var nextItemId = 1;
  function label(node) { return node.text === '' ? '(no text)' : node.text; }

  function createItem(node) {
    var li = document.createElement('li');
    li.setAttribute('role', 'treeitem');
    li.setAttribute('aria-selected', node === selected ? 'true' : 'false');
    li.tabIndex = node === selected ? 0 : -1;
    li.draggable = !readOnly;
    li.qvNode = node;
    var row = document.createElement('div');
    row.className = 'qv-row';
    var toggle = document.createElement('span');
    toggle.className = 'qv-toggle';
    toggle.setAttribute('aria-hidden', 'true');
    var text = document.createElement('span');
    text.className = 'qv-label';
    // The item is named by its own text, not by its children's.
    text.id = 'qv-item-' + nextItemId++;
    li.setAttribute('aria-labelledby', text.id);
    row.appendChild(toggle);
    row.appendChild(text);
    li.appendChild(row);
    node.el = li;
    drawItem(node);
    return li;
  }

  // Brings an item's own row up to date: its text, folder look, open state.
  function drawItem(node) {
    var li = node.el;
    if (!li) return;
    li.querySelector('.qv-label').textContent = label(node);
    li.classList.toggle('qv-folder', node.folder || node.children.length > 0);
    if (node.children.length) li.setAttribute('aria-expanded', node.expanded ? 'true' : 'false');
    else li.removeAttribute('aria-expanded');
    syncGroup(node);
  }

  // Puts the children's items into the node's group, in order, reusing the
  // items already drawn, so that a change costs the siblings it touches.
  function syncGroup(node) {
    if (!node.el) return;
    if (!node.expanded || !node.children.length) {
      if (node.group) { node.group.remove(); node.group = null; }
      return;
    }
    if (!node.group) {
      node.group = document.createElement('ul');
      node.group.setAttribute('role', 'group');
      node.el.appendChild(node.group);
    }
    var items = node.children.map(function (c) { return c.el || createItem(c); });
    node.group.replaceChildren.apply(node.group, items);
  }

  // Forgets the drawn items of a branch that left the view.
  function forget(node) {
    var stack = [node];
    while (stack.length) {
      var n = stack.pop();
      n.el = null; n.group = null;
      for (var i = 0; i < n.children.length; i++) stack.push(n.children[i]);
    }
  }

  function drawAll() {
    forget(doc.top);
    treeEl.replaceChildren(createItem(doc.top));
  }

  // --- selection and focus ----------------------------------------------

  function reveal(node) {
    var chain = [];
    for (var p = node.parent; p; p = p.parent) chain.push(p);
    for (var i = chain.length - 1; i >= 0; i--) {
      if (!chain[i].expanded) { chain[i].expanded = true; drawItem(chain[i]); }
    }
  }

  function select(node, focus) {
    if (!node) return;
    reveal(node);
    if (selected && selected.el) { selected.el.setAttribute('aria-selected', 'false'); selected.el.tabIndex = -1; }
    selected = node;
    if (!node.el) drawItem(node.parent);
    node.el.setAttribute('aria-selected', 'true');
    node.el.tabIndex = 0;
    if (focus !== false) { node.el.focus(); }
    node.el.scrollIntoView({ block: 'nearest' });
    fillPanel();
    updateButtons();
  }

  function nextVisible(node) {
    if (node.expanded && node.children.length) return node.children[0];
    for (var n = node; n.parent; n = n.parent) {
      var siblings = n.parent.children, i = siblings.indexOf(n);
      if (i + 1 < siblings.length) return siblings[i + 1];
    }
    return null;
  }
  function lastVisible(node) {
    while (node.expanded && node.children.length) node = node.children[node.children.length - 1];
    return node;
  }
  function previousVisible(node) {
    if (!node.parent) return null;
    var siblings = node.parent.children, i = siblings.indexOf(node);
    return i > 0 ? lastVisible(siblings[i - 1]) : node.parent;
  }

  function setExpanded(node, expanded) {
    if (!node.children.length || node.expanded === expanded) return;
    node.expanded = expanded;
    drawItem(node);
  }

  // --- changes, undo and redo -------------------------------------------

  // Every change is a pair of functions that do and undo it, and the
  // item to select afterwards.
  function change(redo, undo) {
    var c = { id: nextChangeId++, redo: redo, undo: undo };
    c.redo();
    undoStack.push(c);
    redoStack.length = 0;
    showDirty();
  }
  function undo() {
    var c = undoStack.pop();
    if (!c) return;
    c.undo();
    redoStack.push(c);
    showDirty();
  }
  function redo() {
    var c = redoStack.pop();
    if (!c) return;
    c.redo();
    undoStack.push(c);
    showDirty();
  }

  // Places `node` under `parent` at `index` and redraws both ends.
  function place(node, parent, index) {
    node.parent = parent;
    parent.children.splice(index, 0, node);
    drawItem(parent);
  }
  function unplace(node) {
    var parent = node.parent, index = parent.children.indexOf(node);
    parent.children.splice(index, 1);
    if (node.el) node.el.remove();
    drawItem(parent);
    return index;
  }

  function moveTo(node, parent, index) {
    var from = node.parent, fromIndex = from.children.indexOf(node);
    change(function () {
      unplace(node);
      place(node, parent, index);
      if (parent.children.length && !parent.expanded) setExpanded(parent, true);
      select(node);
    }, function () {
      unplace(node);
      place(node, from, fromIndex);
      select(node);
    });
  }

  function setValue(node, field, value) {
    var old = node[field];
    if (old === value) return;
    change(function () { node[field] = value; drawItem(node); select(node, false); },
           function () { node[field] = old; drawItem(node); select(node, false); });
  }
  function setBackLink(field, value) {
    var back = doc.back || (doc.back = { text: '', href: '', target: '' });
    var old = back[field];
    if (old === value) return;
    change(function () { back[field] = value; fillPanel(); }, function () { back[field] = old; fillPanel(); });
  }

  function addItem(asChild) {
    if (!selected || readOnly) return;
    var parent = asChild || !selected.parent ? selected : selected.parent;
    var index = parent === selected ? selected.children.length : parent.children.indexOf(selected) + 1;
    var node = makeNode({ text: 'New item' }, parent);
    var before = selected;
    change(function () { place(node, parent, index); select(node); },
           function () { unplace(node); forget(node); select(before); });
    rename(node);
  }

  function removeItem() {
    if (!selected || readOnly) return;
    var node = selected;
    if (!node.parent) { setStatus('The top item cannot be deleted: a tree needs one.'); return; }
    var below = countItems(node) - 1;
    var question = 'Delete "' + label(node) + '"' + (below ? ' and the ' + below + (below === 1 ? ' item' : ' items') + ' below it' : '') + '?';
    if (!window.confirm(question)) return;
    var parent = node.parent, index = parent.children.indexOf(node);
    change(function () {
      unplace(node);
      select(parent.children[Math.min(index, parent.children.length - 1)] || parent);
    }, function () {
      place(node, parent, index);
      select(node);
    });
  }

  function moveBy(step) {
    var node = selected;
    if (!node || !node.parent || readOnly) return;
    var siblings = node.parent.children, i = siblings.indexOf(node), j = i + step;
    if (j < 0 || j >= siblings.length) return;
    moveTo(node, node.parent, j);
  }
  function indent() {
    var node = selected;
    if (!node || !node.parent || readOnly) return;
    var i = node.parent.children.indexOf(node);
    if (i === 0) return;
    var into = node.parent.children[i - 1];
    moveTo(node, into, into.children.length);
  }
  function outdent() {
    var node = selected;
    // The top item's children stay below it: the tree has one top item.
    if (!node || !node.parent || !node.parent.parent || readOnly) return;
    var parent = node.parent;
    moveTo(node, parent.parent, parent.parent.children.indexOf(parent) + 1);
  }

  // A value goes into one field of a line: it cannot hold the separator or
  // a line break.
  function valueProblem(value) {
    if (value.indexOf(SEPARATOR) >= 0) return 'A value cannot hold "' + SEPARATOR + '".';
    if (/[\r\n]/.test(value)) return 'A value cannot hold a line break.';
    return '';
  }

  // Names separated by ",", each written with a "," after it, as the stores
  // write access lists.
  function normalizeAcl(value) {
    return value.split(',').map(function (n) { return n.trim(); }).filter(Boolean)
      .map(function (n) { return n + ','; }).join('');
  }

  // --- inline rename ----------------------------------------------------

  function rename(node) {
    if (readOnly || !node.el) return;
    var text = node.el.querySelector('.qv-label');
    var input = document.createElement('input');
    input.className = 'qv-rename';
    input.value = node.text;
    input.setAttribute('aria-label', 'Text of the item');
    text.replaceWith(input);
    input.focus();
    input.select();
    var done = false;
    function finish(keep) {
      if (done) return;
      if (keep) {
        var problem = valueProblem(input.value);
        if (problem) { fieldProblem.textContent = problem; setStatus(problem); input.focus(); return; }
      }
      done = true;
      fieldProblem.textContent = '';
      input.replaceWith(text);
      if (keep) setValue(node, 'text', input.value);
      select(node);
    }
    input.addEventListener('keydown', function (e) {
      e.stopPropagation();
      if (e.key === 'Enter') { e.preventDefault(); finish(true); }
      else if (e.key === 'Escape') { e.preventDefault(); finish(false); }
    });
    input.addEventListener('blur', function () { finish(true); });
    input.addEventListener('click', function (e) { e.stopPropagation(); });
  }

  // --- the side panel ---------------------------------------------------

  function fillPanel() {
    if (!selected) { panel.hidden = true; return; }
    panel.hidden = false;
    var f = panel.elements;
    FIELDS.forEach(function (name) {
      if (name === 'folder') f.folder.checked = selected.folder;
      else f[name].value = selected[name];
      f[name].disabled = readOnly;
    });
    var isTop = !selected.parent;
    document.getElementById('backlink').hidden = !isTop;
    var back = doc.back || { text: '', href: '', target: '' };
    f.backText.value = back.text; f.backHref.value = back.href; f.backTarget.value = back.target;
    ['backText', 'backHref', 'backTarget'].forEach(function (n) { f[n].disabled = readOnly; });
  }

  panel.addEventListener('submit', function (e) { e.preventDefault(); });
  panel.addEventListener('change', function (e) { commitField(e.target); });
  panel.addEventListener('keydown', function (e) {
    if (e.key === 'Enter' && e.target.tagName === 'INPUT') { e.preventDefault(); commitField(e.target); }
  });

  // Takes one field of the panel into the tree (one change, undoable).
  function commitField(input) {
    var name = input.name;
    if (!selected || readOnly || !name) return;
    if (name === 'folder') { setValue(selected, 'folder', input.checked); return; }
    var problem = valueProblem(input.value);
    fieldProblem.textContent = problem;
    if (problem) { input.value = name.indexOf('back') === 0 ? (doc.back || {})[name.slice(4).toLowerCase()] || '' : selected[name]; return; }
    if (name.indexOf('back') === 0) setBackLink(name.slice(4).toLowerCase(), input.value);
    else if (name === 'acl') { input.value = normalizeAcl(input.value); setValue(selected, 'acl', input.value); }
    else setValue(selected, name, input.value);
  }

  // --- keyboard and mouse in the tree -----------------------------------

  function nodeOf(target) {
    var li = target.closest && target.closest('[role=treeitem]');
    return li && treeEl.contains(li) ? li.qvNode : null;
  }

  treeEl.addEventListener('keydown', function (e) {
    var node = nodeOf(e.target);
    if (!node || e.target.tagName === 'INPUT') return;
    var handled = true;
    switch (e.key) {
      case 'ArrowDown': if (e.altKey) moveBy(1); else select(nextVisible(node)); break;
      case 'ArrowUp': if (e.altKey) moveBy(-1); else select(previousVisible(node)); break;
      case 'ArrowRight':
        if (e.altKey) indent();
        else if (node.children.length && !node.expanded) setExpanded(node, true);
        else if (node.children.length) select(node.children[0]);
        break;
      case 'ArrowLeft':
        if (e.altKey) outdent();
        else if (node.expanded && node.children.length) setExpanded(node, false);
        else if (node.parent) select(node.parent);
        break;
      case 'Home': select(doc.top); break;
      case 'End': select(lastVisible(doc.top)); break;
      case 'F2': case 'Enter': rename(node); break;
      case 'Insert': addItem(e.shiftKey); break;
      case 'Delete': removeItem(); break;
      default: handled = typeAhead(node, e);
    }
    if (handled) e.preventDefault();
  });

  // Type-ahead: printable keys typed within half a second of each other
  // go to the next visible item whose text begins with them.
  var typed = '', typedAt = 0;
  function typeAhead(node, e) {
    if (e.key.length !== 1 || e.ctrlKey || e.metaKey || e.altKey || (e.key === ' ' && !typed)) return false;
    var now = Date.now();
    typed = (now - typedAt > 500 ? '' : typed) + e.key.toLowerCase();
    typedAt = now;
    // One key again and again steps through the items it begins.
    var start = typed.length === 1 ? nextVisible(node) : node;
    for (var n = start || doc.top; ; ) {
      if (n.text.toLowerCase().indexOf(typed) === 0) { select(n); return true; }
      n = nextVisible(n) || doc.top;
      if (n === (start || doc.top)) return true;
    }
  }

  treeEl.addEventListener('click', function (e) {
    var node = nodeOf(e.target);
    if (!node) return;
    if (e.target.classList.contains('qv-toggle')) setExpanded(node, !node.expanded);
    select(node);
  });
  treeEl.addEventListener('dblclick', function (e) {
    var node = nodeOf(e.target);
    if (node && e.target.classList.contains('qv-label')) rename(node);
  });

  // Drag and drop: the upper quarter of a row drops before it, the lower
  // quarter after it, the middle into it as its last child.
  var dragged = null;
  function dropPlace(e) {
    var row = e.target.closest && e.target.closest('.qv-row');
    var target = row && nodeOf(row);
    if (!dragged || !target) return null;
    for (var p = target; p; p = p.parent) if (p === dragged) return null;  // not into itself
    var rect = target.el.querySelector('.qv-row').getBoundingClientRect();
    var y = (e.clientY - rect.top) / rect.height;
    var where = y < 0.25 ? 'before' : y > 0.75 ? 'after' : 'inside';
    if (!target.parent) where = 'inside';  // one top item
    return { target: target, where: where };
  }
  function clearDropMarks() {
    var marked = treeEl.querySelectorAll('.qv-drop-before, .qv-drop-after, .qv-drop-inside');
    for (var i = 0; i < marked.length; i++) marked[i].classList.remove('qv-drop-before', 'qv-drop-after', 'qv-drop-inside');
  }
  treeEl.addEventListener('dragstart', function (e) {
    var node = nodeOf(e.target);
    if (!node || !node.parent || readOnly) { e.preventDefault(); return; }
    dragged = node;
    e.dataTransfer.effectAllowed = 'move';
    e.dataTransfer.setData('text/plain', node.text);
  });
  treeEl.addEventListener('dragover', function (e) {
    var place = dropPlace(e);
    clearDropMarks();
    if (!place) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = 'move';
    place.target.el.querySelector('.qv-row').classList.add('qv-drop-' + place.where);
  });
  treeEl.addEventListener('dragleave', function (e) { if (!treeEl.contains(e.relatedTarget)) clearDropMarks(); });
  treeEl.addEventListener('drop', function (e) {
    var place = dropPlace(e);
    clearDropMarks();
    if (!place) return;
    e.preventDefault();
    var node = dragged, t = place.target;
    dragged = null;
    if (place.where === 'inside') { moveTo(node, t, t.children.length); return; }
    var parent = t.parent, index = parent.children.indexOf(t) + (place.where === 'after' ? 1 : 0);
    // Its own removal shifts the places after it by one.
    if (node.parent === parent && parent.children.indexOf(node) < index) index--;
    moveTo(node, parent, index);
  });
  treeEl.addEventListener('dragend', function () { dragged = null; clearDropMarks(); });

  // --- the toolbar and the keys of the whole page -----------------------

  var commands = {
    addSibling: function () { addItem(false); },
    addChild: function () { addItem(true); },
    rename: function () { if (selected) rename(selected); },
    remove: removeItem,
    moveUp: function () { moveBy(-1); },
    moveDown: function () { moveBy(1); },
    indent: indent,
    outdent: outdent,
    undo: undo,
    redo: redo,
    toggleText: toggleText,
    save: function () {
      // A field being typed in counts: its change is taken first.
      var active = document.activeElement;
      if (panel.contains(active)) commitField(active);
      else if (active && active.classList.contains('qv-rename')) active.blur();
      save(version);
    },
    reload: function () { load(); },
    overwrite: function () { save(conflictVersion); },
  };
  var editing = ['addSibling', 'addChild', 'rename', 'remove', 'moveUp', 'moveDown', 'indent', 'outdent', 'undo', 'redo', 'save'];

  function updateButtons() {
    var buttons = root.querySelectorAll('[data-command]');
    for (var i = 0; i < buttons.length; i++) {
      var b = buttons[i], name = b.getAttribute('data-command');
      var off = !doc || (readOnly && editing.indexOf(name) >= 0) || saving;
      if (!textMode.hidden && editing.indexOf(name) >= 0 && name !== 'save') off = true;
      if (name === 'undo') off = off || !undoStack.length;
      if (name === 'redo') off = off || !redoStack.length;
      b.disabled = off;
    }
  }

  root.addEventListener('click', function (e) {
    var button = e.target.closest('[data-command]');
    if (button && !button.disabled) commands[button.getAttribute('data-command')]();
  });

  document.addEventListener('keydown', function (e) {
    if (!(e.ctrlKey || e.metaKey) || e.altKey) return;
    var key = e.key.toLowerCase();
    if (key === 's') { e.preventDefault(); if (!readOnly && !saving) commands.save(); return; }
    // In a text field its own undo applies.
    if (/^(INPUT|TEXTAREA)$/.test(e.target.tagName) || !textMode.hidden) return;
    if (key === 'z' && !e.shiftKey) { e.preventDefault(); undo(); }
    else if (key === 'y' || (key === 'z' && e.shiftKey)) { e.preventDefault(); redo(); }
  });

  window.addEventListener('beforeunload', function (e) {
    if (!doc || !isDirty()) return;
    e.preventDefault();
    e.returnValue = '';
  });

  // --- edit as text -----------------------------------------------------

  function showProblems(text) {
    problemsEl.textContent = text;
    problemsEl.hidden = !text;
  }

  function toggleText() {
    if (textMode.hidden) {
      textShown = textArea.value = serialize(doc, '\n');
      textMode.hidden = false;
      treeEl.hidden = true;
      panel.hidden = true;
      document.getElementById('toggle-text').setAttribute('aria-pressed', 'true');
      textArea.focus();
    } else if (applyText()) {
      showTree();
      select(selected || doc.top);
    }
    updateButtons();
  }

  function showTree() {
    textMode.hidden = true;
    treeEl.hidden = false;
    document.getElementById('toggle-text').setAttribute('aria-pressed', 'false');
  }

  // Takes the text area's text into the tree as one change; false (with
  // the line's problem shown) when it does not read as a tree.
  function applyText() {
    if (textArea.value === textShown) return true;
    var next;
    try { next = parse(textArea.value); } catch (e) {
      if (!(e instanceof TextProblem)) throw e;
      showProblems(e.message);
      return false;
    }
    showProblems('');
    var before = doc;
    change(function () { doc = next; drawAll(); select(doc.top, false); },
           function () { doc = before; drawAll(); select(doc.top, false); });
    textShown = textArea.value;
    return true;
  }

  // --- loading and saving -----------------------------------------------

  function load() {
    setStatus('Loading...');
    conflictEl.hidden = true;
    showProblems('');
    return fetch(downloadUrl, { credentials: 'same-origin', cache: 'no-store' }).then(function (r) {
      if (!r.ok) throw new Error('The tree could not be loaded (HTTP ' + r.status + ').');
      version = r.headers.get('ETag');
      return r.text();
    }).then(function (text) {
      conflictVersion = null;
      showTree();
      try { doc = parse(text); } catch (e) {
        if (!(e instanceof TextProblem)) throw e;
        // A stored text that does not read as a tree is shown as text.
        doc = { back: null, top: makeNode({ text: '' }), topLevel: 0 };
        textMode.hidden = false;
        treeEl.hidden = true;
        textShown = textArea.value = text.replace(/\r\n/g, '\n');
        showProblems(e.message);
      }
      undoStack = []; redoStack = []; savedChangeId = 0; selected = null;
      drawAll();
      if (textMode.hidden) select(doc.top, false);
      showDirty();
      setStatus('Loaded ' + countItems(doc.top) + ' items' + (readOnly ? ' (read only)' : ''));
      root.setAttribute('data-loaded', String(Date.now()));
    }).catch(function (e) { setStatus(e.message); });
  }

  // The lines that differ between the server's text and the user's: the
  // common beginning and end are left out (linear in the texts' length).
  function showDiff(server, mine) {
    var a = server.replace(/(\r?\n)+$/, '').split(/\r?\n/), b = mine.replace(/(\r?\n)+$/, '').split(/\r?\n/);
    var start = 0;
    while (start < a.length && start < b.length && a[start] === b[start]) start++;
    var endA = a.length, endB = b.length;
    while (endA > start && endB > start && a[endA - 1] === b[endB - 1]) { endA--; endB--; }
    var parts = [];
    function line(cls, prefix, text, number) {
      var span = document.createElement('span');
      span.className = cls;
      span.textContent = prefix + ' ' + number + ': ' + text + '\n';
      parts.push(span);
    }
    for (var i = start; i < endA; i++) line('qv-diff-server', '-', a[i], i + 1);
    for (var j = start; j < endB; j++) line('qv-diff-mine', '+', b[j], j + 1);
    if (!parts.length) parts.push(document.createTextNode('The texts are the same.\n'));
    diffEl.replaceChildren.apply(diffEl, parts);
  }

  function save(ifMatch) {
    if (readOnly || saving || !doc) return;
    var fromText = !textMode.hidden;
    var text = fromText ? textArea.value : serialize(doc);
    var changeId = topChangeId();
    saving = true;
    setStatus('Saving...');
    updateButtons();
    var started = Date.now();
    var headers = { 'Content-Type': 'text/plain; charset=utf-8' };
    // Without a version the server refuses the save (428) rather than
    // overwrite blindly.
    if (ifMatch) headers['If-Match'] = ifMatch;
    return fetch(saveUrl, { method: 'POST', credentials: 'same-origin', headers: headers, body: text }).then(function (r) {
      return r.text().then(function (body) { return { r: r, body: body }; });
    }).then(function (answer) {
      saving = false;
      var r = answer.r;
      if (r.status === 200) {
        version = r.headers.get('ETag');
        conflictEl.hidden = true;
        // Warnings do not stop a save; the server lists them after its first line.
        var warnings = answer.body.split('\nWarnings (saved anyway):\n')[1];
        showProblems(warnings ? 'Saved with warnings:\n' + warnings.replace(/\n$/, '') : '');
        if (fromText) { applyText(); changeId = topChangeId(); }
        savedChangeId = changeId;
        showDirty();
        setStatus('Saved (' + (Date.now() - started) + ' ms)');
        root.setAttribute('data-saved', String(Date.now()));
      } else if (r.status === 409 && r.headers.get('ETag')) {
        conflictVersion = r.headers.get('ETag');
        showDiff(answer.body, text);
        conflictEl.hidden = false;
        showDirty();
        setStatus('Not saved: the tree was changed on the server');
      } else {
        showProblems(answer.body || 'The tree was not saved (HTTP ' + r.status + ').');
        showDirty();
        setStatus('Not saved');
      }
    }).catch(function (e) {
      saving = false;
      showProblems('The tree was not saved: ' + e.message);
      showDirty();
    });
  }

  textArea.addEventListener('input', showDirty);
  load();
})();
