// The service worker: the files of one build, each under the hash of its content, served from
// the browser's cache, so that the page starts without the network. A new build has other
// hashes, so this script differs: the browser installs it beside the old one, it fetches the
// whole new build into a cache of its own first, and only then takes over and drops the old
// cache. A page already running keeps what it loaded; the next start is the new build.
'use strict';
const files = @FILES@;
const cacheName = 'quildot-' + '@BUILD@';

self.addEventListener('install', event => {
  event.waitUntil(caches.open(cacheName).then(cache => Promise.all(Object.keys(files).map(
      name => fetch(new Request(name + '?' + files[name], {cache: 'no-store'})).then(response => {
        if (!response.ok) throw new Error(name + ': ' + response.status);
        return cache.put(name, response);
      })))).then(() => self.skipWaiting()));
});

self.addEventListener('activate', event => {
  event.waitUntil(caches.keys().then(names => Promise.all(names.filter(
      name => name.startsWith('quildot-') && name !== cacheName).map(name => caches.delete(name))))
      .then(() => self.clients.claim()));
});

self.addEventListener('fetch', event => {
  const url = new URL(event.request.url);
  const scope = new URL(self.registration.scope);
  if (event.request.method !== 'GET' || url.origin !== scope.origin ||
      !url.pathname.startsWith(scope.pathname)) {
    return;
  }
  const name = url.pathname.slice(scope.pathname.length) || 'index.html';
  if (!(name in files)) return;
  event.respondWith(caches.open(cacheName).then(
      cache => cache.match(name).then(hit => hit || fetch(event.request))));
});
