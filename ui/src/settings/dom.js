// Small builders for the page's elements.

/** An element with an optional class, text and attributes, holding the given children. */
export function element(doc, tag, { className, text, attrs } = {}, children = []) {
  const node = doc.createElement(tag);
  if (className) node.className = className;
  if (text != null) node.textContent = text;
  for (const [name, value] of Object.entries(attrs ?? {})) node.setAttribute(name, value);
  node.append(...children);
  return node;
}

/** Restarts a class-driven animation: remove the class, force a reflow, add it again. */
export function replayClass(node, className) {
  node.classList.remove(className);
  void node.offsetWidth;
  node.classList.add(className);
}

/** A `.row` with its label (text and optional `.sub` explanation); answers the row and the `.sub` span. */
export function labelRow(doc, text, explanation) {
  const sub = explanation == null ? null : element(doc, 'span', { className: 'sub', text: explanation });
  const label = element(doc, 'div', { className: 'label', text });
  if (sub) label.append(sub);
  return { row: element(doc, 'div', { className: 'row' }, [label]), sub };
}

/** A switch row: sets the checkbox from reader() and hands each new checked state to writer. */
export function addSwitchRow(card, text, explanation, reader, writer) {
  const doc = card.ownerDocument;
  const { row } = labelRow(doc, text, explanation);
  const input = element(doc, 'input', { attrs: { type: 'checkbox' } });
  input.checked = reader();
  input.addEventListener('change', () => writer(input.checked));
  row.append(element(doc, 'label', { className: 'sw' }, [input, element(doc, 'i')]));
  card.append(row);
  return input;
}

export function actButton(doc, text, wide = false) {
  return element(doc, 'button', { className: wide ? 'act wide' : 'act', text, attrs: { type: 'button' } });
}

/** An `h2` title and its `.card`, appended to the root; answers the card. */
export function addCard(root, title) {
  const doc = root.ownerDocument;
  const card = element(doc, 'div', { className: 'card' });
  root.append(element(doc, 'h2', { text: title }), card);
  return card;
}
