// "互动": one button per motion, then a random line.
import { ACTION_NAMES } from '../../pet/model/constants.js';
import { actButton, addCard, element } from '../dom.js';
import { MOTION_LABELS, labelOf } from '../labels.js';

export function buildInteractionCard(root, { actions }) {
  const doc = root.ownerDocument;
  const card = addCard(root, '互动');
  const grid = element(doc, 'div', { className: 'grid' });
  for (const name of ACTION_NAMES) {
    const button = actButton(doc, labelOf(MOTION_LABELS, name));
    button.addEventListener('click', () => actions.triggerPetAction(button, 'play-action', { name }));
    grid.append(button);
  }
  const speak = actButton(doc, '随机说一句', true);
  speak.addEventListener('click', () => actions.triggerPetAction(speak, 'random-speech'));
  card.append(grid, speak);
}
