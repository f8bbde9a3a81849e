// The bridge object of the page: callbacks, invoke and the shell's metadata. Runs before any
// script of the page.
/* global window, crypto, console, setInterval, clearInterval */
(function () {
  "use strict";
  const define = (target, name, value) =>
    Object.defineProperty(target, name, { value, enumerable: true, writable: false, configurable: false });
  if (!("__SHELL_INTERNALS__" in window)) define(window, "__SHELL_INTERNALS__", { plugins: {} });
  const internals = window.__SHELL_INTERNALS__;
  const random = crypto.getRandomValues.bind(crypto);
  const callbacks = new Map();

  function transformCallback(callback, once = false) {
    const id = random(new Uint32Array(1))[0];
    callbacks.set(id, (data) => {
      if (once) callbacks.delete(id);
      return callback && callback(data);
    });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function runCallback(id, data) {
    const callback = callbacks.get(id);
    if (callback) callback(data);
    else console.warn("[shell] no callback registered under id " + id + "; the page may have been reloaded");
  }

  const waiting = [];
  let polling = false;
  function whenIpcReady(send) {
    if (typeof internals.ipc === "function") return send();
    waiting.push(send);
    if (polling) return;
    polling = true;
    const poll = setInterval(() => {
      if (typeof internals.ipc !== "function") return;
      clearInterval(poll);
      polling = false;
      for (const queued of waiting.splice(0)) queued();
    }, 50);
  }

  function invoke(cmd, args = {}, options) {
    return new Promise((resolve, reject) => {
      const callback = transformCallback((answer) => {
        resolve(answer);
        unregisterCallback(error);
      }, true);
      const error = transformCallback((failure) => {
        reject(failure);
        unregisterCallback(callback);
      }, true);
      const message = { cmd, callback, error, payload: args, options };
      whenIpcReady(() => internals.ipc(message));
    });
  }

  function convertFileSrc(path, protocol = "asset") {
    return protocol + "://localhost/" + encodeURIComponent(path);
  }

  const freeze = (value) => {
    for (const inner of Object.values(value)) if (inner && typeof inner === "object") freeze(inner);
    return Object.freeze(value);
  };

  define(internals, "transformCallback", transformCallback);
  define(internals, "unregisterCallback", unregisterCallback);
  define(internals, "runCallback", runCallback);
  define(internals, "callbacks", callbacks);
  define(internals, "invoke", invoke);
  define(internals, "convertFileSrc", convertFileSrc);
  define(internals, "metadata", { currentWindow: { label: "main" }, currentWebview: { label: "main" } });
  define(internals, "__SHELL_PATTERN__", freeze({ pattern: "brownfield" }));
  // The shell writes the platform's separators over these placeholders before injection.
  // eslint-disable-next-line no-undef
  internals.plugins.path = { sep: __PATH_SEP__, delimiter: __PATH_DELIMITER__ };
  define(window, "isShell", true);
  define(window, "__SHELL_EVENT_PLUGIN_INTERNALS__", {
    unregisterListener(_event, eventId) {
      unregisterCallback(eventId);
    },
  });
})();
