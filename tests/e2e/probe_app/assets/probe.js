// Invokes a program command with a bad argument and hands the answer back through an event.
const bridge = window.__NUVEL_BRIDGE__;
const invoke = (id, cmd, args) => bridge.post(JSON.stringify({ kind: "invoke", id, cmd, args }));

bridge.receive = (text) => {
  const message = JSON.parse(text);
  if (message.kind === "answer" && message.id === 1) {
    invoke(2, "fw:event:emit", { event: "probe-answer", payload: message });
  }
};

if (bridge.label === "chat") invoke(1, "send_chat_cue", { cue: 5 });
