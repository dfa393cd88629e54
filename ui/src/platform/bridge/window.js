import { invoke } from './core.js';
import { listenOwn } from './event.js';
import { pageTransport } from './transport.js';

// The window that hosts this page. Geometry is in physical pixels; window
// commands always act on the calling window.
class CurrentWindow {
  get label() {
    return pageTransport()?.label ?? null;
  }

  outerPosition() {
    return invoke('fw:window:outer_position');
  }

  innerSize() {
    return invoke('fw:window:inner_size');
  }

  outerSize() {
    return invoke('fw:window:outer_size');
  }

  scaleFactor() {
    return invoke('fw:window:scale_factor');
  }

  // Monitor: {name, position, size, scaleFactor, workArea: {position, size}} or null.
  currentMonitor() {
    return invoke('fw:window:current_monitor');
  }

  primaryMonitor() {
    return invoke('fw:window:primary_monitor');
  }

  // Where the pointer is on the screen, as the window system has it now.
  cursorPosition() {
    return invoke('fw:window:cursor_position');
  }

  // The native side takes whole pixels.
  setPosition(x, y) {
    return invoke('fw:window:set_position', { x: Math.round(x), y: Math.round(y) });
  }

  // While the window moves and changes size, it keeps showing what it shows now, in its place
  // on the screen, until releaseFrame (or a moment at most).
  holdFrame() {
    return invoke('fw:window:hold_frame');
  }

  releaseFrame() {
    return invoke('fw:window:release_frame');
  }

  // keep: the page keeps its web process while its window is hidden; otherwise the native side may
  // end it after a while and load the page again, its session storage kept, at the next show.
  keepPage(keep) {
    return invoke('fw:window:keep_page', { keep: keep === true });
  }

  setAlwaysOnTop(value) {
    return invoke('fw:window:set_always_on_top', { value: value === true });
  }

  hide() {
    return invoke('fw:window:hide');
  }

  // handler({x, y}); resolves with the function that stops listening.
  onMoved(handler) {
    return listenOwn('fw:window:moved', (message) => handler(message.payload));
  }

  // handler({scaleFactor, size: {width, height}}).
  onScaleChanged(handler) {
    return listenOwn('fw:window:scale-changed', (message) => handler(message.payload));
  }

  // handler(monitor or null) after the monitors or their work areas changed.
  onWorkAreaChanged(handler) {
    return listenOwn('fw:window:work-area-changed', (message) => handler(message.payload));
  }
}

export function currentWindow() {
  return new CurrentWindow();
}
