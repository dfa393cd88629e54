// Ordered list of overlay channels applied after physics.

export class ParameterOverlay {
  constructor() {
    this.channels = [];
  }

  add(channel) {
    this.channels.push(channel);
  }

  apply(model, dt) {
    for (const c of this.channels) c.apply(model, dt);
  }
}
