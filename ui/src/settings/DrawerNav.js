// The drawer's panel bar: edge fades, keeping the current button in view, wheel and mouse-drag scrolling.

const EDGE = 24;
const DRAG_START_PX = 5;
const LINE_PX = 16;

export class DrawerNav {
  constructor(nav, { window: win, reducedMotion }) {
    this.nav = nav;
    this.reducedMotion = reducedMotion;
    this.drag = null;
    this.swallowClick = false;
    nav.addEventListener('scroll', () => this.refreshFades());
    if (win.ResizeObserver) new win.ResizeObserver(() => this.refreshFades()).observe(nav);
    nav.addEventListener('wheel', (event) => this.onWheel(event), { passive: false });
    nav.addEventListener('pointerdown', (event) => this.onPointerDown(event));
    nav.addEventListener('pointermove', (event) => this.onPointerMove(event));
    nav.addEventListener('pointerup', (event) => this.endDrag(event));
    nav.addEventListener('pointercancel', (event) => this.endDrag(event));
    // Capture phase: the release after a real drag must not press the button under the pointer.
    nav.addEventListener(
      'click',
      (event) => {
        if (!this.swallowClick) return;
        this.swallowClick = false;
        event.preventDefault();
        event.stopPropagation();
      },
      true,
    );
  }

  overflows() {
    return this.nav.scrollWidth > this.nav.clientWidth;
  }

  refreshFades() {
    const { nav } = this;
    nav.classList.toggle('more-left', nav.scrollLeft > 1);
    nav.classList.toggle('more-right', nav.scrollLeft + nav.clientWidth < nav.scrollWidth - 1);
  }

  scrollIntoView(button) {
    const { nav } = this;
    const x = button.offsetLeft;
    let left = null;
    if (x < nav.scrollLeft + EDGE) left = x - EDGE;
    else if (x + button.offsetWidth > nav.scrollLeft + nav.clientWidth - EDGE) left = x + button.offsetWidth - nav.clientWidth + EDGE;
    if (left === null) return;
    nav.scrollTo({ left: Math.max(0, left), behavior: this.reducedMotion() ? 'auto' : 'smooth' });
  }

  onWheel(event) {
    if (!this.overflows() || Math.abs(event.deltaY) <= Math.abs(event.deltaX)) return;
    event.preventDefault();
    this.nav.scrollLeft += event.deltaMode === 1 ? event.deltaY * LINE_PX : event.deltaY;
  }

  onPointerDown(event) {
    this.swallowClick = false;
    if (event.pointerType !== 'mouse' || event.button !== 0 || !this.overflows()) return;
    this.drag = { pointerId: event.pointerId, x: event.clientX, scrollLeft: this.nav.scrollLeft, moved: false };
  }

  onPointerMove(event) {
    const drag = this.drag;
    if (!drag || event.pointerId !== drag.pointerId) return;
    const dx = event.clientX - drag.x;
    if (!drag.moved) {
      if (Math.abs(dx) < DRAG_START_PX) return;
      drag.moved = true;
      this.nav.setPointerCapture?.(drag.pointerId);
      this.nav.classList.add('dragging');
    }
    this.nav.scrollLeft = drag.scrollLeft - dx;
  }

  endDrag(event) {
    const drag = this.drag;
    if (!drag || event.pointerId !== drag.pointerId) return;
    this.drag = null;
    if (!drag.moved) return;
    this.swallowClick = true;
    this.nav.classList.remove('dragging');
    if (this.nav.hasPointerCapture?.(drag.pointerId)) this.nav.releasePointerCapture(drag.pointerId);
  }
}
