// SPDX-License-Identifier: MIT
// The page's service worker: keeps this build's files, each checked against its hash, so a second visit starts with no network.
'use strict';

// scripts/web writes the build's version (a hash of the files below) and each file's SHA-256.
const VERSION = '@BUILD@';
const FILES = { "@FILES@": "" };
// The build has two programs; a browser keeps only the one the page runs in it: the page's
// own, or the one built without WebAssembly SIMD where the page registers this worker with
// ?program=portable (in a cache of its own, so a browser that changes program keeps one).
// The other is left to the network, as without a worker.
const PORTABLE = new URLSearchParams(self.location.search).get('program') === 'portable';
const CACHE = 'voltwing-' + VERSION + (PORTABLE ? '-portable' : '');
const OTHERS = PORTABLE ? ['index.js', 'index.wasm'] : ['index-portable.js', 'index-portable.wasm'];
const NAMES = Object.keys(FILES).filter((name) => !OTHERS.includes(name));
const SCOPE = new URL('./', self.location).href;

async function sha256(buffer) {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', buffer));
  return Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('');
}
// A file of this build from the network, past any HTTP cache, as bytes that match its hash,
// or a refusal naming it.
async function fetchChecked(name) {
  const r = await fetch(new Request(name, { cache: 'no-store' }));
  if (!r.ok) throw new Error(`${name}: HTTP ${r.status}`);
  const body = await r.arrayBuffer();
  if (await sha256(body) !== FILES[name]) throw new Error(`${name} is not this build's`);
  return new Response(body, { status: 200, headers: { 'Content-Type': r.headers.get('Content-Type') || '' } });
}
// Every file of the build, checked, then stored: a build is kept whole or not at all, so a
// build half published is never kept (the worker before this one goes on serving its own).
async function fillCache() {
  const responses = await Promise.all(NAMES.map(fetchChecked));
  const cache = await caches.open(CACHE);
  try {
    await Promise.all(NAMES.map((name, i) => cache.put(name, responses[i])));
  } catch (e) {
    await caches.delete(CACHE);
    throw e;
  }
}

self.addEventListener('install', (e) => {
  e.waitUntil(fillCache().then(() => self.skipWaiting()));
});

self.addEventListener('activate', (e) => {
  // Older builds' caches go (only ours: another app on the site keeps its own).
  e.waitUntil(caches.keys().then((keys) => Promise.all(
    keys.filter((k) => k.startsWith('voltwing-') && k !== CACHE).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

let refilling = null;
// The build's cache is damaged (a file lost, or not what was stored): the build is fetched
// again while the network is there, and stored once every file of it is right; with no network
// the cache stays as it is (what is right in it still plays).
function heal() {
  if (!refilling) refilling = fillCache().catch(() => {}).then(() => { refilling = null; });
  return refilling;
}
// A file from the cache when it is still the one stored; else from the network, checked
// against this build's hash, and the cache healed. When the server has another build by
// now, its file is answered as it is and the worker looks for that build's worker.
async function answer(name, request) {
  const cache = await caches.open(CACHE);
  const hit = await cache.match(name);
  if (hit) {
    if (await sha256(await hit.clone().arrayBuffer()) === FILES[name]) return hit;
    await cache.delete(name);
  }
  try {
    const fresh = await fetchChecked(name);
    heal();
    return fresh;
  } catch (e) {
    self.registration.update().catch(() => {});
    return fetch(request);
  }
}

// The site's own files, whatever the address's parameters (index.html?clock=...); anything
// else (a controller script named by ?input=) from the network, as without a worker.
self.addEventListener('fetch', (e) => {
  const req = e.request;
  if (req.method !== 'GET') return;
  const url = new URL(req.url);
  if (url.origin !== self.location.origin || !url.href.startsWith(SCOPE)) return;
  let name = url.pathname.slice(new URL(SCOPE).pathname.length);
  if (name === '') name = 'index.html';
  if (!NAMES.includes(name)) return;
  e.respondWith(answer(name, req));
});

// The page asks for the build to be fetched again when its program does not compile.
self.addEventListener('message', (e) => {
  if (e.data === 'heal' && e.ports[0]) heal().then(() => e.ports[0].postMessage('healed'));
});
