// The pet preferences record, shared by every page through local storage.
import { clamp } from './clamp.js';
import { pageStorage, readStored, writeStored } from './pageStorage.js';

export const PET_PREFS_KEY = 'nuvel_pet_settings_v1';

export const DEFAULT_PET_PREFS = Object.freeze({
  posX: null,
  posY: null,
  alwaysOnTop: true,
  snapEdges: true,
  scale: 0.4,
  autoActions: true,
  mirror: false,
  randomSpeech: false,
  randomSpeechMinutes: 5,
  showGeneratedImages: true,
  batterySaver: false,
  chatBackground: 'none',
  chatBackgroundDim: 0.35,
});

// The model's reference box at scale 1, and the smallest pet, in CSS pixels.
const MODEL_BOX = Object.freeze({ width: 548, height: 796.5 });
const MIN_PET = Object.freeze({ width: 56, height: 72 });
const SIZE_STEPS = Object.freeze([10, 55, 100]);

function readRecord(storage) {
  const text = readStored(storage, PET_PREFS_KEY);
  if (!text) return null;
  try {
    const value = JSON.parse(text);
    // Only a plain object has members to lay over the defaults.
    return value !== null && typeof value === 'object' && !Array.isArray(value) ? value : null;
  } catch {
    return null;
  }
}

export function clampScale(s) {
  return Number.isFinite(s) ? clamp(s, 0.1, 8) : 1;
}

export function loadPetPrefs(storage = pageStorage()) {
  const stored = readRecord(storage);
  if (!stored) return { ...DEFAULT_PET_PREFS };
  const minutes = stored.randomSpeechMinutes;
  const dim = Number(stored.chatBackgroundDim);
  return {
    ...DEFAULT_PET_PREFS,
    ...stored,
    scale: clampScale(Number(stored.scale ?? 1)),
    chatBackground: typeof stored.chatBackground === 'string' ? stored.chatBackground : 'none',
    chatBackgroundDim: Number.isFinite(dim) ? clamp(dim, 0, 0.8) : 0.35,
    randomSpeechMinutes: typeof minutes === 'number' && !Number.isNaN(minutes) ? clamp(minutes, 1, 120) : 5,
  };
}

// The caller keeps its copy; the next successful write stores it.
export function savePetPrefs(record, storage = pageStorage()) {
  writeStored(storage, PET_PREFS_KEY, JSON.stringify(record));
}

export function hasPetPrefs(storage = pageStorage()) {
  return readStored(storage, PET_PREFS_KEY) !== null;
}

export function scaleToPercent(scale, minS, maxS) {
  if (maxS - minS < 1e-6) return 100;
  return 10 + 90 * clamp((clampScale(scale) - minS) / (maxS - minS), 0, 1);
}

export function percentToScale(percent, minS, maxS) {
  if (maxS - minS < 1e-6) return maxS;
  return minS + (maxS - minS) * clamp((percent - 10) / 90, 0, 1);
}

export function nextSizeStep(scale, minS, maxS) {
  const percent = scaleToPercent(scale, minS, maxS);
  const step = SIZE_STEPS.find((s) => s > percent + 0.5) ?? SIZE_STEPS[0];
  return percentToScale(step, minS, maxS);
}

// The limits in force while no monitor can be read.
export const FALLBACK_SCALE_LIMITS = Object.freeze({ minS: 0.15, maxS: 2 });

const positive = (v) => Number.isFinite(v) && v > 0;

// A monitor's work area in CSS pixels, or null when the monitor does not tell it.
export function workAreaCss(monitor) {
  const size = monitor?.workArea?.size;
  const factor = monitor?.scaleFactor;
  if (!positive(size?.width) || !positive(size?.height) || !positive(factor)) return null;
  return { width: size.width / factor, height: size.height / factor };
}

// w, h: the work area in CSS pixels; base: the pet's box at scale 1, the reference box unless
// the caller knows the model's own.
export function scaleLimits(w, h, base = MODEL_BOX) {
  const minS = Math.max(MIN_PET.width / base.width, MIN_PET.height / base.height);
  const maxS = Math.max(minS, Math.min(w / base.width, h / base.height));
  return { minS, maxS };
}
