// The built site served on 127.0.0.1 as a static host serves it, optionally with one resource
// taken out of its data package, or with scripts written into its page ahead of the page's own.
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { siteDir } = require('./build');

const contentTypes = {
  '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
};

// Scripts to run in a page ahead of its own, for browsers whose driver cannot install them
// (WebDriver classic): the site's server writes them into the page it serves for an address
// with "?before=<key>".
const scriptsBefore = new Map();
let scriptsBeforeCount = 0;
// Keeps `scripts` for the next page; returns the key its address names them by.
function keepScriptsBefore(scripts) {
  scriptsBeforeCount += 1;
  const key = `page${scriptsBeforeCount}`;
  scriptsBefore.set(key, scripts);
  return key;
}
function withScriptsBefore(html, key) {
  const scripts = scriptsBefore.get(key);
  if (scripts === undefined) throw new Error(`no scripts under ${key}`);
  return html.replace('<head>', () => `<head>\n<script>${scripts.join('\n')}</script>`);
}

// Removes one file's entry from the package list in index.js: the page then starts with that
// resource missing, as a desktop run does without the file.
function withoutPackagedFile(script, name) {
  // Emscripten 3.1.6 (Debian 12) writes the list as JSON; 3.1.69 (Debian 13) with bare keys.
  const entry = `\\{"?filename"?:"/resources/${name.replace('.', '\\.')}","?start"?:\\d+,"?end"?:\\d+\\}`;
  const withComma = new RegExp(`${entry},|,${entry}`);
  if (!withComma.test(script)) throw new Error(`${name} is not in the package list`);
  return script.replace(withComma, '');
}

// Serves the site on a free port of 127.0.0.1. options.missing names a resource to leave out;
// options.extra maps more file names to paths to serve beside the site (the benchmark's floor).
// .requests lists the path and status of every request answered.
// With TESSALOOM_WEB_URL set, the site as a web host already serves it is used instead, for
// every page that needs no file changed.
async function serveSite(options = {}) {
  if (process.env.TESSALOOM_WEB_URL && !options.missing && !options.extra) {
    return { url: process.env.TESSALOOM_WEB_URL, close: async () => {} };
  }
  const requests = [];  // [path, status] of every request answered
  const server = http.createServer((request, response) => {
    const address = new URL(request.url, 'http://127.0.0.1');
    const name = decodeURIComponent(address.pathname).slice(1) || 'index.html';
    const extra = options.extra || {};
    const file = extra[path.basename(name)] || path.join(siteDir, path.basename(name));
    fs.readFile(file, (error, body) => {
      requests.push([request.url, error ? 404 : 200]);
      if (error) { response.writeHead(404); response.end(); return; }
      if (options.missing && path.basename(file) === 'index.js') {
        body = withoutPackagedFile(body.toString(), options.missing);
      }
      if (address.searchParams.has('before') && path.extname(file) === '.html') {
        body = withScriptsBefore(body.toString(), address.searchParams.get('before'));
      }
      response.writeHead(200, { 'Content-Type': contentTypes[path.extname(file)] || 'application/octet-stream' });
      response.end(body);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}/`, requests, close: () => new Promise((r) => server.close(r)) };
}

module.exports = {
  serveSite, withoutPackagedFile, keepScriptsBefore,
};
