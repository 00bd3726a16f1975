/*
 * QvFwCurrent.js: which link of a menu stands for the page being shown.
 *
 * QvFwCurrentPage(hrefs) returns the position in `hrefs` of the current
 * page's link, or -1. A page that knows its current item (a Navigator's
 * CurrentItem) names that item's link in
 *   <meta name="qv-current-page" content="/products/">
 * and the first link written exactly so wins; an empty content means the
 * page has no current item. Without that hint the location decides: a
 * link to this origin with the same path (a trailing "/", "index.*" or
 * "default.*" ignored) and the same query, else the same path alone.
 *
 * Load it before QvFwToc.js and QvFwPopup.js, which use it when present to
 * open and mark the current page's branch.
 */
(function () {
  'use strict';
  if (typeof window.QvFwCurrentPage === 'function') return;

  function pathKey(url) {
    return url.pathname.replace(/\/(index|default)(\.[A-Za-z0-9]+)?$/i, '/').replace(/\/$/, '');
  }

  function linkUrl(href) {
    href = String(href == null ? '' : href).trim();
    if (!href || href.charAt(0) === '#' || /^javascript:/i.test(href)) return null;
    try {
      var u = new URL(href, location.href);
      return u.origin === location.origin ? u : null;
    } catch (e) {
      return null;
    }
  }

  window.QvFwCurrentPage = function (hrefs) {
    var hint = document.querySelector('meta[name="qv-current-page"]');
    var i;
    if (hint) {
      var wanted = String(hint.getAttribute('content') || '').trim();
      if (!wanted) return -1;
      for (i = 0; i < hrefs.length; i++) if (String(hrefs[i] == null ? '' : hrefs[i]).trim() === wanted) return i;
      return -1;
    }
    var here = pathKey(location), samePath = -1;
    for (i = 0; i < hrefs.length; i++) {
      var u = linkUrl(hrefs[i]);
      if (!u || pathKey(u) !== here) continue;
      if (u.search === location.search) return i;
      if (samePath < 0) samePath = i;
    }
    return samePath;
  };
})();
