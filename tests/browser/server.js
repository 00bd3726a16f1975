// A small static file server for the browser tests: the site folder at /,
// the fixture pages at /fixtures/, and generated pages from `routes`.
// Listens on 127.0.0.1 on a free port.
'use strict';

const http = require('node:http');
const fs = require('node:fs');
const path = require('node:path');

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.htm': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
  '.gif': 'image/gif', '.png': 'image/png', '.svg': 'image/svg+xml',
};

function resolveUnder(root, urlPath) {
  const full = path.resolve(root, '.' + urlPath);
  return full === root || full.startsWith(root + path.sep) ? full : null;
}

function start({ mounts, routes = {} }) {
  const server = http.createServer((req, res) => {
    let urlPath;
    try {
      urlPath = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    if (routes[urlPath]) {
      res.writeHead(200, { 'Content-Type': TYPES['.html'], 'Cache-Control': 'no-store' });
      res.end(routes[urlPath]());
      return;
    }
    const mount = mounts.find((m) => urlPath === m.prefix || urlPath.startsWith(m.prefix.replace(/\/?$/, '/')));
    const file = mount && resolveUnder(mount.dir, '/' + urlPath.slice(mount.prefix.length).replace(/^\/+/, ''));
    fs.readFile(file || '', (err, body) => {
      if (err) {
        res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
        return;
      }
      const type = TYPES[path.extname(file).toLowerCase()] || 'application/octet-stream';
      res.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'no-store' });
      res.end(body);
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      resolve({
        url: `http://127.0.0.1:${port}`,
        close: () => new Promise((done) => { server.closeAllConnections(); server.close(done); }),
      });
    });
  });
}

module.exports = { start };
