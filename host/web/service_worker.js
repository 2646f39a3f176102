// SPDX-License-Identifier: MIT
// The page's service worker: keeps this build's files in a cache of its own, so a second visit starts with no network.
'use strict';

// scripts/web writes the build's version (a hash of the files below) and the list of files.
const VERSION = '@BUILD@';
const CACHE = 'voltwing-' + VERSION;
const FILES = ["@FILES@"];
const SCOPE = new URL('./', self.location).href;

self.addEventListener('install', (e) => {
  // Every file or none: a half-filled cache would start a page that cannot run offline.
  e.waitUntil(caches.open(CACHE).then((c) => c.addAll(FILES.map((f) => new Request(f, { cache: 'reload' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (e) => {
  // Older builds' caches go (only ours: another app on the site keeps its own).
  e.waitUntil(caches.keys().then((keys) => Promise.all(
    keys.filter((k) => k.startsWith('voltwing-') && k !== CACHE).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

// The site's own files from the cache, whatever the address's parameters (index.html?clock=...);
// anything else (a controller script named by ?input=) from the network, as without a worker.
self.addEventListener('fetch', (e) => {
  const req = e.request;
  if (req.method !== 'GET') return;
  const url = new URL(req.url);
  if (url.origin !== self.location.origin || !url.href.startsWith(SCOPE)) return;
  let name = url.pathname.slice(new URL(SCOPE).pathname.length);
  if (name === '') name = 'index.html';
  if (!FILES.includes(name)) return;
  e.respondWith(caches.open(CACHE).then((c) => c.match(name)).then((hit) => hit || fetch(req)));
});
