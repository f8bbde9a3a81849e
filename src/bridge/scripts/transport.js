// The transport of host calls: a POST to the bridge scheme, or the view's message handler once
// the scheme has failed. The invoke key lives only in this closure, and the browser functions it
// needs are taken before the page's scripts run, so a page script cannot intercept the key.
/* global window, console */
(function () {
  "use strict";
  // The shell writes this run's key over the placeholder before injection.
  // eslint-disable-next-line no-undef
  const KEY = __INVOKE_KEY__;
  const internals = window.__SHELL_INTERNALS__;
  const fetchNow = window.fetch.bind(window);
  const HeadersNow = window.Headers;
  const stringify = JSON.stringify;
  const encode = encodeURIComponent;
  const isView = ArrayBuffer.isView;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc;
  const postToHost = handler ? handler.postMessage.bind(handler) : null;
  const warn = console.warn.bind(console);
  let messagePath = false;

  const kind = (value) => Object.prototype.toString.call(value);
  const isBuffer = (value) => kind(value) === "[object ArrayBuffer]";

  function bytesOf(value) {
    return isBuffer(value)
      ? new Uint8Array(value)
      : new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  }

  function replacer(_key, value) {
    if (kind(value) === "[object Map]") return Object.fromEntries(value);
    if (isBuffer(value) || isView(value)) return Array.from(bytesOf(value));
    if (value && typeof value === "object" && typeof value.__SHELL_TO_IPC_KEY__ === "function") {
      return value.__SHELL_TO_IPC_KEY__();
    }
    return value;
  }

  function sendMessage(message) {
    const { cmd, callback, error, payload, options } = message;
    const text = stringify(
      { cmd, callback, error, options: { ...options, customProtocolIpcBlocked: true }, payload, __SHELL_INVOKE_KEY__: KEY },
      replacer,
    );
    if (postToHost) postToHost(text);
  }

  async function deliver(response, callback, error) {
    const target = response.headers.get("Shell-Response") === "ok" ? callback : error;
    const type = (response.headers.get("Content-Type") || "").split(",")[0].split(";")[0].trim();
    let data;
    if (type === "application/json") data = await response.json();
    else if (type === "text/plain") data = await response.text();
    else data = await response.arrayBuffer();
    internals.runCallback(target, data);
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
    const headers = new HeadersNow((options && options.headers) || {});
    headers.set("Content-Type", contentType);
    headers.set("Shell-Callback", String(callback));
    headers.set("Shell-Error", String(error));
    headers.set("Shell-Invoke-Key", KEY);
    fetchNow("ipc://localhost/" + encode(cmd), { method: "POST", body, headers }).then(
      (response) =>
        deliver(response, callback, error).catch((failure) => internals.runCallback(error, String(failure))),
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
