// Small element builders for the chat view.
const SVG_NS = 'http://www.w3.org/2000/svg';

/** An element with attributes (null/false skip, true gives an empty value) and children. */
export function element(doc, tag, attributes = {}, children = []) {
  const node = doc.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (value === null || value === undefined || value === false) continue;
    if (name === 'text') node.textContent = value;
    else node.setAttribute(name, value === true ? '' : String(value));
  }
  node.append(...children);
  return node;
}

function svg(doc, size, viewBox, shapes) {
  const root = doc.createElementNS(SVG_NS, 'svg');
  root.setAttribute('viewBox', viewBox);
  root.setAttribute('width', String(size));
  root.setAttribute('height', String(size));
  root.setAttribute('aria-hidden', 'true');
  for (const [tag, attributes] of shapes) {
    const shape = doc.createElementNS(SVG_NS, tag);
    for (const [name, value] of Object.entries(attributes)) shape.setAttribute(name, value);
    root.append(shape);
  }
  return root;
}

const STROKE = { fill: 'none', stroke: 'currentColor', 'stroke-width': '1.8', 'stroke-linecap': 'round', 'stroke-linejoin': 'round' };

export const icons = {
  bubble: (doc) =>
    svg(doc, 14, '0 0 24 24', [['path', { ...STROKE, d: 'M4 3h16a2 2 0 0 1 2 2v11a2 2 0 0 1-2 2H9.4L4 21.6V18a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2z' }]]),
  cross: (doc, size) => svg(doc, size, '0 0 10 10', [['path', { ...STROKE, 'stroke-width': '1.6', d: 'M1.5 1.5l7 7M8.5 1.5l-7 7' }]]),
  stop: (doc) => svg(doc, 10, '0 0 10 10', [['rect', { x: '0.5', y: '0.5', width: '9', height: '9', rx: '2', fill: 'currentColor' }]]),
  arrowUp: (doc) => svg(doc, 14, '0 0 24 24', [['path', { ...STROKE, 'stroke-width': '2.2', d: 'M12 19V5M5.5 11.5L12 5l6.5 6.5' }]]),
  picture: (doc) =>
    svg(doc, 15, '0 0 24 24', [
      ['rect', { ...STROKE, x: '3', y: '4', width: '18', height: '16', rx: '3' }],
      ['circle', { ...STROKE, cx: '9', cy: '9.5', r: '1.6' }],
      ['path', { ...STROKE, d: 'M4 17l5-4.5 3.5 3 3-2.5L20 17' }],
    ]),
};

/** Removes a class, forces a layout and adds it again, so its animation restarts. */
export function restartClass(node, name) {
  node.classList.remove(name);
  void node.offsetWidth;
  node.classList.add(name);
}

/** The text a failure shows: its message when it is an Error, else the fixed text. */
export function errorText(error) {
  return error instanceof Error && error.message ? error.message : '连接失败，请重试。';
}

/** Clears a pending timer of the view's clock; answers null, the value of a field without one. */
export function cancelTimer({ clearTimeout }, id) {
  if (id != null) clearTimeout(id);
  return null;
}
