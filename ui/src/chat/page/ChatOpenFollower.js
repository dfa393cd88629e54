/**
 * Follows the open state that the native side publishes in "chat-state". The
 * view is opened at page start inside the still hidden window, so the first
 * showing only plays its entry; a close asked for elsewhere closes the view.
 */
export class ChatOpenFollower {
  constructor(view) {
    this._view = view;
    this._open = false;
  }

  follow(state) {
    const open = state?.open === true;
    if (open === this._open) return;
    this._open = open;
    const view = this._view;
    if (!view) return;
    if (view.isOpen === open) {
      if (open) view.playEnter();
    } else {
      view.setOpen(open);
    }
  }
}
