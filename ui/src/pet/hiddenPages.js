// The hidden windows' pages (chat, settings, records, update) load only once the character's
// first frame is on screen, or once the start-up has failed, so that they do not compete with
// her start. A window shown before then loads its own page on the spot.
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
    this.observer.observe(this.doc.body, { attributes: true, attributeFilter: ['class'] });
  }

  ready() {
    return this.doc.body?.classList.contains(READY_CLASS) === true;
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
