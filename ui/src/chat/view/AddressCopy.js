// An address the user has to open by hand: selectable in a read-only field, with a copy button.
import { element } from './viewDom.js';

const TEXT_COPY = '复制';
const TEXT_COPIED = '已复制';
const TEXT_COPY_BY_HAND = '请手动复制';

/**
 * clipboard: an object with writeText(text) answering a promise (the page's
 * navigator.clipboard), or absent; without it, or when it refuses, the field's
 * text is selected and the document's copy command is tried.
 */
export class AddressCopy {
  constructor(doc, address, { clipboard } = {}) {
    this.doc = doc;
    this.clipboard = clipboard;
    this.field = element(doc, 'input', { type: 'text', readonly: true, class: 'copy-address-field', 'aria-label': '授权地址' });
    this.field.value = address;
    this.field.addEventListener('focus', () => this.field.select());
    this.button = element(doc, 'button', { type: 'button', class: 'copy-address-button ghost', text: TEXT_COPY });
    this.button.addEventListener('click', () => this.copy());
    this.root = element(doc, 'div', { class: 'copy-address' }, [this.field, this.button]);
  }

  async copy() {
    const address = this.field.value;
    let copied;
    try {
      await this.clipboard.writeText(address);
      copied = true;
    } catch {
      this.field.focus();
      this.field.select();
      try {
        copied = this.doc.execCommand?.('copy') === true;
      } catch {
        copied = false;
      }
    }
    this.button.textContent = copied ? TEXT_COPIED : TEXT_COPY_BY_HAND;
    return copied;
  }
}
