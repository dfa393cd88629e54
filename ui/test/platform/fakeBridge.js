// A stand-in for the native side of the page bridge: it speaks the same JSON
// texts, answers invokes from a table of handlers and pushes events.
export class FakeBridge {
  constructor({ label = 'pet', handlers = {} } = {}) {
    this.label = label;
    this.handlers = handlers;
    this.sent = [];
    // Like the native marker: what arrives before the page's modules take over waits for them.
    this.early = [];
    this.receive = (text) => this.early.push(text);
  }

  takeEarly() {
    return this.early.splice(0);
  }

  post(text) {
    const message = JSON.parse(text);
    this.sent.push(message);
    const handler = this.handlers[message.cmd];
    Promise.resolve()
      .then(() => {
        if (!handler) throw `unknown command: ${message.cmd}`;
        return handler(message.args);
      })
      .then(
        (value) => this.deliver({ kind: 'answer', id: message.id, ok: true, value: value ?? null }),
        (error) => this.deliver({ kind: 'answer', id: message.id, ok: false, error }),
      );
  }

  emit(event, payload, target = null) {
    this.deliver({ kind: 'event', event, payload, target });
  }

  deliver(message) {
    this.receive(JSON.stringify(message));
  }

  calls(cmd) {
    return this.sent.filter((m) => m.cmd === cmd).map((m) => m.args);
  }
}
