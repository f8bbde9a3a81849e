// The transport of host calls: a POST to the bridge scheme, or the view's message handler once
// the scheme has failed. The invoke key lives only in this closure. Every built-in this script
// calls is copied here before any script of the page runs, and everything that carries the key
// (the request's options and headers, the message) is an object without a prototype, so a page
// script that replaces a built-in, or adds getters or a toJSON to Object.prototype, never sees
// the key.
/* global window, console */
(function () {
  "use strict";
  // The shell writes this run's key over the placeholder before injection.
  // eslint-disable-next-line no-undef
  const KEY = __INVOKE_KEY__;
  const internals = window.__SHELL_INTERNALS__;

  const apply = Reflect.apply;
  const nativeFetch = window.fetch;
  const stringify = JSON.stringify;
  const encode = encodeURIComponent;
  const isView = ArrayBuffer.isView;
  const fromEntries = Object.fromEntries;
  const ownKeys = Object.keys;
  const arrayFrom = Array.from;
  const isArray = Array.isArray;
  const Bytes = Uint8Array;
  const toStringOf = Object.prototype.toString;
  const then = Promise.prototype.then;
  const slice = String.prototype.slice;
  const lowerCase = String.prototype.toLowerCase;
  const HeadersClass = window.Headers;
  const headerOf = HeadersClass.prototype.get;
  const eachHeader = HeadersClass.prototype.forEach;
  const readJson = window.Response.prototype.json;
  const readText = window.Response.prototype.text;
  const readBuffer = window.Response.prototype.arrayBuffer;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc;
  const postToHost = handler ? handler.postMessage.bind(handler) : null;
  const warn = console.warn.bind(console);
  let messagePath = false;

  const kind = (value) => apply(toStringOf, value, []);
  const isBuffer = (value) => kind(value) === "[object ArrayBuffer]";
  const whenSettled = (promise, onValue, onFailure) => apply(then, promise, [onValue, onFailure]);

  function bytesOf(value) {
    return isBuffer(value) ? new Bytes(value) : new Bytes(value.buffer, value.byteOffset, value.byteLength);
  }

  function replacer(_key, value) {
    if (kind(value) === "[object Map]") return fromEntries(value);
    if (isBuffer(value) || isView(value)) return arrayFrom(bytesOf(value));
    if (value && typeof value === "object" && typeof value.__SHELL_TO_IPC_KEY__ === "function") {
      return value.__SHELL_TO_IPC_KEY__();
    }
    return value;
  }

  // The bridge's own headers, which the call's extra headers cannot replace.
  const reserved = { __proto__: null, "content-type": 1, "shell-callback": 1, "shell-error": 1, "shell-invoke-key": 1 };

  // The call's extra headers (a Headers object, [name, value] pairs or a plain object) as an
  // object without a prototype.
  function extraHeaders(given) {
    const out = { __proto__: null };
    const keep = (name, value) => {
      if (!reserved[apply(lowerCase, "" + name, [])]) out[name] = value;
    };
    if (!given) return out;
    if (given instanceof HeadersClass) {
      apply(eachHeader, given, [(value, name) => keep(name, value)]);
    } else if (isArray(given)) {
      for (let i = 0; i < given.length; i++) keep(given[i][0], given[i][1]);
    } else {
      const names = ownKeys(given);
      for (let i = 0; i < names.length; i++) keep(names[i], given[names[i]]);
    }
    return out;
  }

  function sendMessage(message) {
    const { cmd, callback, error, payload, options } = message;
    const text = stringify(
      {
        __proto__: null,
        cmd,
        callback,
        error,
        options: { __proto__: null, ...options, customProtocolIpcBlocked: true },
        payload,
        __SHELL_INVOKE_KEY__: KEY,
      },
      replacer,
    );
    if (postToHost) postToHost(text);
  }

  // The media type of a Content-Type value: the part before a first "," or ";", trimmed.
  function mediaType(value) {
    let end = 0;
    while (end < value.length && value[end] !== "," && value[end] !== ";") end++;
    let start = 0;
    while (start < end && value[start] === " ") start++;
    while (end > start && value[end - 1] === " ") end--;
    return apply(slice, value, [start, end]);
  }

  function deliver(response, callback, error) {
    const headers = response.headers;
    const target = apply(headerOf, headers, ["Shell-Response"]) === "ok" ? callback : error;
    const type = mediaType(apply(headerOf, headers, ["Content-Type"]) || "");
    const read = type === "application/json" ? readJson : type === "text/plain" ? readText : readBuffer;
    whenSettled(
      apply(read, response, []),
      (data) => internals.runCallback(target, data),
      (failure) => internals.runCallback(error, "" + failure),
    );
  }

  function postMessage(message) {
    if (messagePath) return sendMessage(message);
    const { cmd, callback, error, payload, options } = message;
    let body;
    let contentType;
    if (isBuffer(payload) || isView(payload)) {
      body = payload;
      contentType = "application/octet-stream";
    } else {
      body = stringify(payload, replacer);
      contentType = "application/json";
    }
    const headers = extraHeaders(options && options.headers);
    headers["Content-Type"] = contentType;
    headers["Shell-Callback"] = "" + callback;
    headers["Shell-Error"] = "" + error;
    headers["Shell-Invoke-Key"] = KEY;
    const init = { __proto__: null, method: "POST", body, headers };
    whenSettled(
      apply(nativeFetch, window, ["ipc://localhost/" + encode(cmd), init]),
      (response) => deliver(response, callback, error),
      (failure) => {
        warn("[shell] the bridge scheme failed, falling back to the message handler:", failure);
        messagePath = true;
        sendMessage(message);
      },
    );
  }

  Object.defineProperty(internals, "postMessage", { value: postMessage, enumerable: true });
  Object.defineProperty(internals, "ipc", {
    value: Object.freeze((message) => internals.postMessage(message)),
    enumerable: true,
  });
})();
