const bridge = window.__NUVEL_BRIDGE__;
let nextId = 0;

export function invoke(cmd, args = {}) {
  nextId += 1;
  bridge.post(JSON.stringify({ kind: "invoke", id: nextId, cmd, args }));
}

export function onEvent(name, handler) {
  bridge.receive = (text) => {
    const message = JSON.parse(text);
    if (message.kind === "event" && message.event === name) handler(message.payload);
  };
}
