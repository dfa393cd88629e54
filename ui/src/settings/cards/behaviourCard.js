// "行为": automatic actions, random lines and the interval between them.
import { addCard, addSwitchRow, element, labelRow } from '../dom.js';

const MIN_MINUTES = 1;
const MAX_MINUTES = 120;

function stepperButton(doc, text, ariaLabel) {
  return element(doc, 'button', { text, attrs: { type: 'button', 'aria-label': ariaLabel } });
}

export function buildBehaviourCard(root, { state }) {
  const doc = root.ownerDocument;
  const card = addCard(root, '行为');
  const autoActions = addSwitchRow(
    card,
    '自动随机动作',
    '角色每隔一段时间自己表演动作',
    () => state.prefs.autoActions,
    (on) => state.updatePrefs({ autoActions: on }),
  );
  const randomSpeech = addSwitchRow(
    card,
    '随机台词',
    '每隔一段时间主动说一句话',
    () => state.prefs.randomSpeech,
    (on) => {
      state.updatePrefs({ randomSpeech: on });
      syncSpeechIntervalRow(state.prefs);
    },
  );

  const { row } = labelRow(doc, '台词间隔', '单位：分钟，1–120');
  const minus = stepperButton(doc, '−', '减少间隔');
  const plus = stepperButton(doc, '+', '增加间隔');
  const input = element(doc, 'input', {
    className: 'num',
    attrs: { type: 'number', inputmode: 'numeric', min: String(MIN_MINUTES), max: String(MAX_MINUTES), 'aria-label': '台词间隔（分钟）' },
  });
  row.append(element(doc, 'div', { className: 'stepper' }, [minus, input, plus]));
  card.append(row);

  const showMinutes = (t) => {
    input.value = String(t);
    minus.disabled = t <= MIN_MINUTES;
    plus.disabled = t >= MAX_MINUTES;
  };
  const commitSpeechInterval = (v) => {
    const current = state.prefs.randomSpeechMinutes;
    let t = Math.round(v);
    if (!t) t = current;
    t = Math.min(MAX_MINUTES, Math.max(MIN_MINUTES, t));
    showMinutes(t);
    if (t !== current) state.updatePrefs({ randomSpeechMinutes: t });
  };
  function syncSpeechIntervalRow(prefs) {
    const on = prefs.randomSpeech === true;
    row.classList.toggle('inactive', !on);
    for (const control of [minus, input, plus]) control.tabIndex = on ? 0 : -1;
  }

  input.addEventListener('change', () => commitSpeechInterval(Number(input.value)));
  input.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') input.blur();
  });
  minus.addEventListener('click', () => commitSpeechInterval(state.prefs.randomSpeechMinutes - 1));
  plus.addEventListener('click', () => commitSpeechInterval(state.prefs.randomSpeechMinutes + 1));

  state.register((prefs) => {
    autoActions.checked = prefs.autoActions === true;
    randomSpeech.checked = prefs.randomSpeech === true;
    showMinutes(prefs.randomSpeechMinutes);
    syncSpeechIntervalRow(prefs);
  });
}
