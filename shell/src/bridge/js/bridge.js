// The page's only door to the shell. Installed before any page script runs, in
// the top frame of the app's own pages only, so embedded players never see it.
// The shell calls this function with the launch key: every message carries it,
// and the shell drops any message that does not, so a frame inside the page
// that posts to the handler by itself is never answered.
// eslint-disable-next-line @typescript-eslint/no-unused-expressions -- the shell calls this expression with the key
(launchKey) => {
  if (window.__ORVANE_BRIDGE__) return;
  const channel = window.webkit.messageHandlers.orvane;
  const listeners = new Map();

  const send = (message) =>
    channel.postMessage(JSON.stringify({ key: launchKey, ...message })).then((answer) => {
      const outcome = JSON.parse(answer);
      if (Object.prototype.hasOwnProperty.call(outcome, "error")) throw new Error(outcome.error);
      return outcome.ok;
    });

  const bridge = {
    invoke: (command, args) => send({ command, args: args === undefined ? {} : args }),
    listen(event, handler) {
      let handlers = listeners.get(event);
      if (!handlers) {
        handlers = new Set();
        listeners.set(event, handlers);
      }
      const entry = (payload) => handler(payload);
      handlers.add(entry);
      return () => {
        handlers.delete(entry);
      };
    },
    emit: (event, payload) => send({ event, payload: payload === undefined ? null : payload }),
    assetUrl: (path) => "asset://localhost/" + encodeURIComponent(path),
    __deliver(event, payload) {
      const handlers = listeners.get(event);
      if (!handlers) return;
      for (const handler of [...handlers]) {
        try {
          handler(payload);
        } catch (error) {
          console.error(error);
        }
      }
    },
  };
  Object.defineProperty(window, "__ORVANE_BRIDGE__", { value: Object.freeze(bridge) });
}
