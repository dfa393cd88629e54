// Which view of the settings window a "settings-open" target or a location hash asks for.

/** Routes to the drawer or a place on the page; of requests that overlap, the later one wins. */
export class SettingsRouter {
  constructor({ app, drawer, requestAnimationFrame }) {
    Object.assign(this, { app, drawer, requestAnimationFrame });
    this.latest = 0;
  }

  /** Replays the entrance of the cards, then opens the drawer or scrolls on the next frame. */
  route(target) {
    const request = ++this.latest;
    const { app, drawer } = this;
    const toDrawer = target === 'session-control';
    if (!toDrawer) drawer.close();
    app.classList.remove('enter');
    void app.offsetWidth;
    app.classList.add('enter');
    this.requestAnimationFrame(() => {
      if (request !== this.latest) return;
      if (toDrawer) drawer.open();
      else app.scrollTo({ top: target === 'about' ? app.scrollHeight : 0, behavior: 'smooth' });
    });
  }
}
