// The page's alert and confirm go through the dialog module's message command.
/* global window */
(function () {
  "use strict";
  const internals = window.__SHELL_INTERNALS__;
  window.alert = function (message) {
    internals.invoke("plugin:dialog|message", { message: String(message) }).catch(() => {});
  };
  window.confirm = async function (message) {
    const answer = await internals.invoke("plugin:dialog|message", { message: String(message), buttons: "OkCancel" });
    return answer === "Ok";
  };
})();
