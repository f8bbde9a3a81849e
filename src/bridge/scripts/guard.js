// Keeps request bodies that WebKit cannot hand to the shell away from the bridge scheme. Reading
// a Blob (or a form with files, or a stream) from a request to a custom scheme brings the whole
// UI process down, so such bodies are turned into bytes before they are sent, or refused where
// the API is synchronous. Runs in every frame before the page's scripts.
/* global window, URL, Blob, FormData, ReadableStream, Request, XMLHttpRequest, navigator */
(function () {
  "use strict";
  // Taken before the page's scripts run: the page may replace any of these afterwards.
  const originalFetch = window.fetch;
  const apply = Reflect.apply;
  const UrlClass = URL;
  const RequestClass = Request;
  const BlobClass = Blob;
  const FormDataClass = FormData;
  const StreamClass = ReadableStream;
  const resolve = (url) => {
    try {
      return new UrlClass("" + url, window.location.href).protocol;
    } catch {
      return "";
    }
  };
  const isBridge = (url) => resolve(url) === "ipc:";
  const unsafe = (body) =>
    body instanceof BlobClass || body instanceof FormDataClass || body instanceof StreamClass;
  const refusal = () => new TypeError("the host bridge takes only text or bytes as a request body");

  async function asBytes(input, init) {
    const request = new RequestClass(input, init);
    const body = request.method === "GET" || request.method === "HEAD" ? undefined : await request.arrayBuffer();
    return apply(originalFetch, window, [request.url, {
      method: request.method,
      headers: request.headers,
      body,
      mode: request.mode,
      credentials: request.credentials,
      cache: request.cache,
      redirect: request.redirect,
      referrerPolicy: request.referrerPolicy,
      signal: request.signal,
    }]);
  }

  function fetch(input, init) {
    const url = input instanceof RequestClass ? input.url : input;
    if (isBridge(url) && ((init && unsafe(init.body)) || (input instanceof RequestClass && input.body !== null))) {
      return asBytes(input, init);
    }
    return apply(originalFetch, this === undefined ? window : this, [input, init]);
  }
  Object.defineProperty(window, "fetch", { value: fetch, writable: true, configurable: true });

  const open = XMLHttpRequest.prototype.open;
  const send = XMLHttpRequest.prototype.send;
  const targets = new WeakMap();
  XMLHttpRequest.prototype.open = function (method, url, ...rest) {
    targets.set(this, isBridge(url));
    return apply(open, this, [method, url, ...rest]);
  };
  XMLHttpRequest.prototype.send = function (body) {
    if (targets.get(this) && unsafe(body)) throw refusal();
    return apply(send, this, [body]);
  };

  if (navigator.sendBeacon) {
    const beacon = navigator.sendBeacon.bind(navigator);
    navigator.sendBeacon = (url, data) => (isBridge(url) && unsafe(data) ? false : beacon(url, data));
  }
})();
