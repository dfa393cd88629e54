// "表情与情绪": expression previews, the reset to the default face, and the moods with the current one marked.
import { MOOD_TABLE } from '../../pet/emotion/moodTable.js';
import { actButton, addCard, element } from '../dom.js';
import { EXPRESSION_LABELS, MOOD_LABELS, labelOf } from '../labels.js';
import { readSessionRecord, writeSessionRecord } from '../sessionMemory.js';

const PREVIEW_SECONDS = 8;
// The marked mood outlives the page's document: the pet tells only of changes.
const MOOD_MEMORY_KEY = 'nuvel_settings_mood';

/** Answers setMood(name), which moves the mark to the pet's current mood. */
export function buildExpressionCard(root, { actions, sessionStorage }) {
  const doc = root.ownerDocument;
  const card = addCard(root, '表情与情绪');
  const expressions = element(doc, 'div', { className: 'grid' });
  for (const name of Object.keys(EXPRESSION_LABELS)) {
    const button = actButton(doc, labelOf(EXPRESSION_LABELS, name));
    button.addEventListener('click', () => actions.triggerPetAction(button, 'express', { name, duration: PREVIEW_SECONDS }));
    expressions.append(button);
  }
  const clear = actButton(doc, '恢复默认表情', true);
  clear.addEventListener('click', () => actions.triggerPetAction(clear, 'clear-expression'));

  const remembered = readSessionRecord(sessionStorage, MOOD_MEMORY_KEY);
  let currentMood = Object.hasOwn(MOOD_TABLE, remembered) ? remembered : 'neutral';
  const moodButtons = new Map();
  const refreshMarks = () => {
    for (const [name, button] of moodButtons) button.classList.toggle('active', name === currentMood);
  };
  const setMood = (name) => {
    currentMood = name;
    writeSessionRecord(sessionStorage, MOOD_MEMORY_KEY, name);
    refreshMarks();
  };
  const moods = element(doc, 'div', { className: 'grid' });
  for (const name of Object.keys(MOOD_TABLE)) {
    const button = actButton(doc, labelOf(MOOD_LABELS, name));
    button.addEventListener('click', () => {
      setMood(name);
      actions.triggerPetAction(button, 'set-mood', { name });
    });
    moodButtons.set(name, button);
    moods.append(button);
  }
  refreshMarks();

  card.append(
    element(doc, 'div', { className: 'hint', text: '表情（点击预览，8 秒后自动恢复）' }),
    expressions,
    clear,
    element(doc, 'div', { className: 'hint', text: '情绪（持续心境：影响默认表情与自发动作，一段时间后自然平静）' }),
    moods,
  );
  return { setMood };
}
