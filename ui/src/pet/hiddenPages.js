// The hidden windows' pages (chat, settings, records, update) load only once the character's
// first frame is on screen, or once the start-up has failed, so that they do not compete with
// her start: they share the pet page's web process and its main thread. The first frame is drawn
// while the page is still hidden for the window's first placement, so the page must also be
// shown again. A window shown before then loads its own page on the spot.
export const LOAD_PAGES_COMMAND = 'fw:app:load_pages';
const READY_CLASS = 'pet-ready';

export class HiddenPagesLoader {
  /**
   * doc: the pet page's document; invoke: the bridge's command call;
   * MutationObserver: the page's observer class.
   */
  constructor({ doc = globalThis.document, invoke, MutationObserver = globalThis.MutationObserver }) {
    this.doc = doc;
    this.invoke = invoke;
    this.MutationObserver = MutationObserver;
    this.observer = null;
    this.asked = false;
  }

  start() {
    if (this.ready()) {
      this.load();
      return;
    }
    this.observer = new this.MutationObserver(() => {
      if (this.ready()) this.load();
    });
    this.observer.observe(this.doc.body, { attributes: true, attributeFilter: ['class', 'style'] });
  }

  ready() {
    const body = this.doc.body;
    return body?.classList.contains(READY_CLASS) === true && body.style.visibility !== 'hidden';
  }

  load() {
    this.observer?.disconnect();
    this.observer = null;
    if (this.asked) return;
    this.asked = true;
    Promise.resolve()
      .then(() => this.invoke(LOAD_PAGES_COMMAND))
      .catch((error) => console.error('[pet] loading the other pages failed', error));
  }
}
