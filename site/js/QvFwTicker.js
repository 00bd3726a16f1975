/*
 * QvFwTicker.js: a scrolling ticker.
 *
 *   var Ticker0= new QvFwTicker_ticker(top, left, width, height, speed,
 *       direction, step, startPosition, html, bgColor, bgPicture, position);
 *
 * run from a script element where the ticker is to appear. The content (an
 * HTML table of items) moves `step` pixels every `speed` milliseconds, to
 * the left, or upwards when direction is 1, and starts `startPosition`
 * pixels from the leading edge. It pauses while the pointer is over it or
 * focus is inside it, and with its pause button; it does not move at all
 * when the user prefers reduced motion (the content can then be scrolled).
 *
 * Motion runs on requestAnimationFrame and only writes a transform; sizes
 * are read when the content resizes, never per frame.
 */
(function () {
  'use strict';
  // Each renderer loads the library with its own script tag: load once.
  if (typeof window.QvFwTicker_ticker === 'function') return;

  var SAFE_SCHEMES = /^(https?|ftp|mailto|tel|news)$/i;
  var TAGS = { TABLE: 1, TBODY: 1, THEAD: 1, TFOOT: 1, TR: 1, TD: 1, TH: 1, A: 1, SPAN: 1, IMG: 1, BR: 1, B: 1, I: 1,
    U: 1, EM: 1, STRONG: 1, SMALL: 1, BIG: 1, FONT: 1, P: 1, DIV: 1, CENTER: 1, SUB: 1, SUP: 1 };
  var DROPPED_TAGS = { SCRIPT: 1, STYLE: 1, TEMPLATE: 1, IFRAME: 1, FRAME: 1, FRAMESET: 1, OBJECT: 1, EMBED: 1,
    NOSCRIPT: 1, SVG: 1, MATH: 1, LINK: 1, META: 1, BASE: 1, FORM: 1, INPUT: 1, TEXTAREA: 1, SELECT: 1, BUTTON: 1, TITLE: 1 };
  var ATTRS = { href: 1, target: 1, src: 1, alt: 1, title: 1, class: 1, align: 1, valign: 1, width: 1, height: 1,
    border: 1, cellspacing: 1, cellpadding: 1, nowrap: 1, colspan: 1, rowspan: 1, color: 1, size: 1, face: 1 };
  var PAUSE_GLYPH = '\u275a\u275a', PLAY_GLYPH = '\u25b6';
  var styleAdded = false;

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

  // The ticker's HTML is parsed inert and copied with table and inline tags
  // only: item texts may carry markup, but never scripts or handlers.
  function copySafe(from, to) {
    for (var c = from.firstChild; c; c = c.nextSibling) {
      if (c.nodeType === 3) {
        to.appendChild(document.createTextNode(c.nodeValue));
      } else if (c.nodeType === 1) {
        var tag = c.tagName.toUpperCase();
        if (DROPPED_TAGS[tag]) continue;
        if (!TAGS[tag]) { copySafe(c, to); continue; }
        var el = document.createElement(tag);
        for (var i = 0; i < c.attributes.length; i++) {
          var a = c.attributes[i], name = a.name.toLowerCase();
          if (!ATTRS[name]) continue;
          var value = name === 'href' || name === 'src' ? safeUrl(a.value) : a.value;
          if (value || name === 'nowrap' || name === 'alt') el.setAttribute(name, value);
        }
        if (tag === 'IMG' && !el.hasAttribute('alt')) el.setAttribute('alt', '');
        copySafe(c, el);
        to.appendChild(el);
      }
    }
  }

  function contentFrom(html) {
    var tpl = document.createElement('template');
    tpl.innerHTML = html == null ? '' : String(html);
    var box = document.createElement('div');
    box.className = 'qvfw-ticker-copy';
    copySafe(tpl.content, box);
    return box;
  }

  function addStyle() {
    if (styleAdded) return;
    styleAdded = true;
    var el = document.createElement('style');
    el.textContent =
      '.qvfw-ticker{display:inline-flex;align-items:flex-start;gap:2px;vertical-align:top}' +
      '.qvfw-ticker-view{overflow:hidden;position:relative;box-sizing:border-box}' +
      '.qvfw-ticker-track{display:flex;flex-direction:row;width:max-content;will-change:transform}' +
      '.qvfw-ticker-v .qvfw-ticker-track{flex-direction:column;width:auto}' +
      '.qvfw-ticker-copy{flex:none}' +
      '.qvfw-ticker-still .qvfw-ticker-view{overflow:auto}' +
      '.qvfw-ticker-still .qvfw-ticker-track{will-change:auto}' +
      '.qvfw-ticker-pause{font:inherit;font-size:10px;line-height:1;padding:2px 4px;cursor:pointer}' +
      '.qvfw-ticker-view:focus-within{outline:2px solid #1a5fb4;outline-offset:1px}';
    (document.head || document.documentElement).appendChild(el);
  }

  function QvFwTicker_ticker(top, left, width, height, speed, direction, step, startPosition,
                             html, bgColor, bgPicture, position) {
    addStyle();
    this.vertical = Number(direction) === 1;
    this.speed = Math.max(1, num(speed, 20));       // milliseconds per step
    this.step = num(step, 1);                         // pixels per step
    this.start = num(startPosition, 0);
    this.offset = this.start;                         // current position of the first copy
    this.size = 0;                                    // length of one copy along the motion
    this.viewSize = 0;
    this.copies = [];
    this.running = false;
    this.lastTime = 0;
    this.frame = 0;
    this.pausedBy = { hover: false, focus: false, user: false };
    this.reduced = false;

    var root = document.createElement('div');
    root.className = 'qvfw-ticker' + (this.vertical ? ' qvfw-ticker-v' : '');
    root.style.position = String(position).toLowerCase() === 'absolute' ? 'absolute' : 'relative';
    root.style.top = num(top, 0) + 'px';
    root.style.left = num(left, 0) + 'px';

    var view = document.createElement('div');
    view.className = 'qvfw-ticker-view';
    view.setAttribute('role', 'marquee');
    view.style.width = Math.max(0, num(width, 200)) + 'px';
    view.style.height = Math.max(0, num(height, 20)) + 'px';
    if (bgColor) view.style.backgroundColor = String(bgColor);
    var pic = bgPicture == null ? '' : String(bgPicture).trim();
    if (pic && pic.charAt(0) !== '#' && pic !== String(bgColor) && safeUrl(pic)) {
      view.style.backgroundImage = 'url(' + JSON.stringify(pic) + ')';
    }

    var track = document.createElement('div');
    track.className = 'qvfw-ticker-track';
    var first = contentFrom(html);
    track.appendChild(first);
    this.copies.push(first);
    view.appendChild(track);

    var button = document.createElement('button');
    button.type = 'button';
    button.className = 'qvfw-ticker-pause';
    button.setAttribute('aria-label', 'Pause ticker');
    button.title = 'Pause ticker';
    button.setAttribute('aria-pressed', 'false');
    button.textContent = PAUSE_GLYPH;

    root.appendChild(view);
    root.appendChild(button);
    this.el = root;
    this.view = view;
    this.track = track;
    this.button = button;

    var here = document.currentScript;
    if (here && here.parentNode) here.parentNode.insertBefore(root, here.nextSibling);
    else (document.body || document.documentElement).appendChild(root);

    this._bind();
  }

  QvFwTicker_ticker.prototype._bind = function () {
    var self = this;
    this.view.addEventListener('pointerenter', function () { self._pause('hover', true); });
    this.view.addEventListener('pointerleave', function () { self._pause('hover', false); });
    this.view.addEventListener('focusin', function () { self._pause('focus', true); });
    this.view.addEventListener('focusout', function (e) {
      if (!self.view.contains(e.relatedTarget)) self._pause('focus', false);
    });
    this.button.addEventListener('click', function () {
      if (self.pausedBy.user) self.resume(); else self.pause();
    });

    if (window.matchMedia) {
      var mq = window.matchMedia('(prefers-reduced-motion: reduce)');
      var apply = function () { self._setReduced(mq.matches); };
      if (mq.addEventListener) mq.addEventListener('change', apply);
      else if (mq.addListener) mq.addListener(apply);
      this.reduced = mq.matches;
    }
    if (window.ResizeObserver) {
      this.observer = new ResizeObserver(function () { self._measure(); });
      this.observer.observe(this.copies[0]);
      this.observer.observe(this.view);
    } else {
      requestAnimationFrame(function () { self._measure(); });
    }
    this._setReduced(this.reduced);
  };

  QvFwTicker_ticker.prototype._measure = function () {
    var copy = this.copies[0];
    this.size = this.vertical ? copy.offsetHeight : copy.offsetWidth;
    this.viewSize = this.vertical ? this.view.clientHeight : this.view.clientWidth;
    if (!this.reduced) this._fill();
    this._update();
  };

  // Enough copies of the content follow each other to fill the view while
  // the first one scrolls out; the copies are hidden from assistive
  // technology and from the keyboard.
  QvFwTicker_ticker.prototype._fill = function () {
    if (this.size <= 0) return;
    var want = Math.max(2, Math.ceil(this.viewSize / this.size) + 1);
    while (this.copies.length < want) {
      var copy = this.copies[0].cloneNode(true);
      copy.setAttribute('aria-hidden', 'true');
      copy.inert = true;
      var focusables = copy.querySelectorAll('a,[tabindex]');
      for (var i = 0; i < focusables.length; i++) focusables[i].tabIndex = -1;
      this.track.appendChild(copy);
      this.copies.push(copy);
    }
  };

  QvFwTicker_ticker.prototype._setReduced = function (on) {
    this.reduced = on;
    this.el.classList.toggle('qvfw-ticker-still', on);
    this.button.hidden = on;
    for (var i = 1; i < this.copies.length; i++) this.copies[i].hidden = on;
    if (on) {
      this.track.style.transform = '';
    } else {
      this._fill();
      this._apply();
    }
    this._update();
  };

  QvFwTicker_ticker.prototype._pause = function (why, on) {
    this.pausedBy[why] = on;
    this._update();
  };

  QvFwTicker_ticker.prototype.pause = function () {
    this.pausedBy.user = true;
    this.button.setAttribute('aria-pressed', 'true');
    this.button.textContent = PLAY_GLYPH;
    this._update();
  };

  QvFwTicker_ticker.prototype.resume = function () {
    this.pausedBy.user = false;
    this.button.setAttribute('aria-pressed', 'false');
    this.button.textContent = PAUSE_GLYPH;
    this._update();
  };

  QvFwTicker_ticker.prototype.isMoving = function () { return this.running; };

  QvFwTicker_ticker.prototype._update = function () {
    var p = this.pausedBy;
    var go = !this.reduced && !p.hover && !p.focus && !p.user && this.size > 0 && this.step !== 0;
    if (go === this.running) return;
    this.running = go;
    if (go) {
      var self = this;
      this.lastTime = 0;
      this.frame = requestAnimationFrame(function (t) { self._tick(t); });
    } else if (this.frame) {
      cancelAnimationFrame(this.frame);
      this.frame = 0;
    }
  };

  QvFwTicker_ticker.prototype._tick = function (now) {
    if (!this.running) return;
    if (this.lastTime) {
      // A long gap (a hidden tab) moves the content one frame, not a jump.
      var dt = Math.min(now - this.lastTime, 100);
      this.offset -= this.step * dt / this.speed;
      if (this.size > 0) {
        while (this.offset <= -this.size) this.offset += this.size;
        while (this.offset > this.size && this.offset > this.start) this.offset -= this.size;
      }
      this._apply();
    }
    this.lastTime = now;
    var self = this;
    this.frame = requestAnimationFrame(function (t) { self._tick(t); });
  };

  QvFwTicker_ticker.prototype._apply = function () {
    var o = Math.round(this.offset * 100) / 100;
    this.track.style.transform = this.vertical ? 'translate3d(0,' + o + 'px,0)' : 'translate3d(' + o + 'px,0,0)';
  };

  window.QvFwTicker_ticker = QvFwTicker_ticker;
})();
