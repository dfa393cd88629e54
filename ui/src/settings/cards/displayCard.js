// "显示": the scale slider over the allowed range of the settings window's monitor, mirror and battery saver.
import { clampScale, percentToScale, scaleLimits, scaleToPercent, workAreaCss } from '../../platform/petPrefs.js';
import { addCard, addSwitchRow, element, labelRow } from '../dom.js';

const SCALE_STEP = 1.08;
const SLIDER_MIN = 10;
const SLIDER_MAX = 100;

export function buildDisplayCard(root, { state, currentMonitor, console: log }) {
  const doc = root.ownerDocument;
  const card = addCard(root, '显示');
  const { row } = labelRow(doc, '缩放');
  const minus = element(doc, 'button', { text: '−', attrs: { type: 'button' } });
  const plus = element(doc, 'button', { text: '+', attrs: { type: 'button' } });
  const slider = element(doc, 'input', { attrs: { type: 'range', min: String(SLIDER_MIN), max: String(SLIDER_MAX), step: '1' } });
  const value = element(doc, 'span', { className: 'val' });
  row.append(element(doc, 'div', { className: 'slider-row' }, [minus, slider, plus, value]));
  card.append(row);

  const showScale = (scale) => {
    const { minS, maxS } = state.limits;
    const percent = Math.round(scaleToPercent(scale, minS, maxS));
    slider.value = String(percent);
    value.textContent = `${percent}%`;
    slider.style.setProperty('--fill', `${((percent - SLIDER_MIN) / (SLIDER_MAX - SLIDER_MIN)) * 100}%`);
  };
  const commitScale = (s) => {
    const { minS, maxS } = state.limits;
    const t = Math.min(maxS, Math.max(minS, clampScale(s)));
    showScale(t);
    state.updatePrefs({ scale: t });
  };
  minus.addEventListener('click', () => commitScale(state.prefs.scale / SCALE_STEP));
  plus.addEventListener('click', () => commitScale(state.prefs.scale * SCALE_STEP));
  slider.addEventListener('input', () => {
    const { minS, maxS } = state.limits;
    commitScale(percentToScale(Number(slider.value), minS, maxS));
  });

  const mirror = addSwitchRow(
    card,
    '镜像显示',
    '左右翻转角色',
    () => state.prefs.mirror,
    (on) => state.updatePrefs({ mirror: on }),
  );
  const batterySaver = addSwitchRow(
    card,
    '省电模式',
    '帧率上限降为 15fps（屏幕常显的悬浮窗建议开启）',
    () => state.prefs.batterySaver === true,
    (on) => state.updatePrefs({ batterySaver: on }),
  );
  state.register((prefs) => {
    showScale(prefs.scale);
    mirror.checked = prefs.mirror === true;
    batterySaver.checked = prefs.batterySaver === true;
  });

  Promise.resolve()
    .then(() => currentMonitor())
    .then((monitor) => {
      const area = workAreaCss(monitor);
      if (!area) return;
      state.limits = scaleLimits(area.width, area.height);
      state.syncControls();
    })
    .catch((error) => log.warn('[settings] monitor query failed', error));
}
