// The page side of the host's message channel: announce the page, then show what the
// host answers and ask it for fullscreen on a click.
(function () {
  "use strict";

  const status = document.getElementById("status");
  const host = window.chrome && window.chrome.webview;
  let fullscreen = false;

  if (!host) {
    status.textContent = "Running outside the host.";
    return;
  }

  host.addEventListener("message", (event) => {
    const message = event.data;
    if (!message || typeof message.type !== "string")
      return;
    if (message.type === "wrapper-init-response")
      status.textContent = "Connected to the host.";
    else if (message.type === "fullscreen-change")
      fullscreen = !!message.isFullscreen;
  });

  document.getElementById("fullscreen").addEventListener("click", () => {
    host.postMessage(JSON.stringify({ type: "set-fullscreen", fullscreen: !fullscreen }));
  });

  host.postMessage(JSON.stringify({ type: "wrapper-init" }));
})();
