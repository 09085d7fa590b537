// The site's service worker: it keeps the page's files so that the viewer opens without a
// network, and the page can be installed as an app (with manifest.webmanifest).
//
// Network first: while the site can be reached, every file comes from it (a new build shows at
// once) and is kept; without a network the kept copy answers. Installing keeps the viewer's
// files at once, so that a reload without a network works after the first visit; the loader's
// files are kept when it is first opened.
'use strict';
const CACHE = 'oxil-site';
const VIEWER_FILES = ['index.html', 'oxil.js', 'oxil.css', 'archive-rules.js', 'unzip-worker.js',
  'fflate.js', 'oxil-viewer.js', 'oxil-viewer.wasm', 'oxil-viewer.data', 'manifest.webmanifest',
  'oxil-icon-256.png', 'oxil-icon.svg'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(VIEWER_FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

// A file's key in the cache: its address without the query (?pack=, ?keys= name no other file).
function key(request) {
  const url = new URL(request.url);
  url.search = '';
  url.hash = '';
  return url.href;
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    try {
      const response = await fetch(request);
      if (response.ok && response.type === 'basic') event.waitUntil(cache.put(key(request), response.clone()));
      return response;
    } catch (err) {
      // The site's folder itself is its index.html.
      const kept = (await cache.match(key(request))) ||
        (request.mode === 'navigate' && new URL(request.url).pathname.endsWith('/') ? await cache.match('index.html') : undefined);
      if (kept) return kept;
      throw err;
    }
  })());
});
