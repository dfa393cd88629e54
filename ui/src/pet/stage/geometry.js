// Pure geometry of the pet stage: where the character's box sits inside the
// window, how large the window is, and how the user's scale maps to pixels.
// Sizes are {width, height}, positions {x, y}, rectangles {left, top, width, height}.
import { FALLBACK_SCALE_LIMITS, nextSizeStep, percentToScale, scaleLimits, workAreaCss } from '../../platform/petPrefs.js';

export const RENDER_MARGIN_RATIO = 1.3;
export const WINDOW_MARGIN_RATIO = 1.18;
export const SCALE_EASE_MS = 55;
export const DESK_SCALE_SETTLE_MS = 300;
export const BASE_HEIGHT = 675 * WINDOW_MARGIN_RATIO;

const FIRST_RUN_PERCENT = 40;

// What the geometry needs to know of the model: its static bounds, which place and size her,
// and her reach, which her poses draw into. Without a ready model the character is assumed
// centred on a unit box, with the reference aspect.
export function modelFrame(model, mirrored = false) {
  const bounds = model?.isReady?.() ? model.getStaticBounds() : null;
  const sign = mirrored ? -1 : 1;
  if (!bounds) return { ready: false, aspect: 512 / 768, cx: 0, minY: -0.5, maxY: 0.5, boundsH: 1, sign };
  const boundsW = Math.max(0.1, bounds.maxX - bounds.minX);
  const boundsH = Math.max(0.1, bounds.maxY - bounds.minY);
  return {
    ready: true,
    aspect: boundsW / boundsH,
    cx: (bounds.minX + bounds.maxX) / 2,
    minY: bounds.minY,
    maxY: bounds.maxY,
    boundsH,
    reach: model.getReachBounds(),
    sign,
  };
}

function baseSize(frame) {
  return { width: BASE_HEIGHT * frame.aspect, height: BASE_HEIGHT };
}

// The bottom centre of the character drawn centred in a box of width x height.
export function footPoint(width, height, frame) {
  const k = height / RENDER_MARGIN_RATIO / frame.boundsH;
  return { x: width / 2 + frame.cx * k * frame.sign, y: height / 2 - frame.minY * k };
}

export function wholeRect(width, height) {
  return { left: 0, top: 0, width, height };
}

// The stage at scale s inside a box: standing on the box's bottom edge, centred across it; unit
// is 1 for CSS pixels or the scale factor for physical ones. A stage as tall as the box or more
// (or of no size) is the whole box.
export function stageRect(s, width, height, unit, frame) {
  const base = baseSize(frame);
  const h = base.height * s * unit;
  if (!(h > 0) || h >= height) return wholeRect(width, height);
  const w = base.width * s * unit;
  return { left: (width - w) / 2, top: height - h, width: w, height: h };
}

// The feet of the character drawn in a stage rectangle.
export function rectFeet(rect, frame) {
  const foot = footPoint(rect.width, rect.height, frame);
  return { x: rect.left + foot.x, y: rect.top + foot.y };
}

// The stage at scale s (unit as for stageRect) standing on the feet of another stage rectangle:
// where the character drawn at s about those feet is.
export function stageOnFeet(s, rect, unit, frame) {
  const base = baseSize(frame);
  const w = base.width * s * unit;
  const h = base.height * s * unit;
  const feet = rectFeet(rect, frame);
  const foot = footPoint(w, h, frame);
  return { left: feet.x - foot.x, top: feet.y - foot.y, width: w, height: h };
}

// The limits on the monitor for the model's own box, which sizes the window.
export function scaleLimitsFrom(monitor, frame) {
  const area = workAreaCss(monitor);
  return area ? scaleLimits(area.width, area.height, baseSize(frame)) : null;
}

// CSS pixels per model unit at scale s, and back.
export function cssScale(s, frame) {
  return (BASE_HEIGHT * s) / RENDER_MARGIN_RATIO / frame.boundsH;
}

export function scaleFromCss(css, frame) {
  return (css * RENDER_MARGIN_RATIO * frame.boundsH) / BASE_HEIGHT;
}

// The CSS scale at which the model fills a page of this inner height.
export function capacity(innerHeight, frame) {
  return innerHeight / RENDER_MARGIN_RATIO / frame.boundsH;
}

// The window (CSS px) that shows the stage at scale s and, above the head, `room` for the speech
// bubble ({width, height}, its gaps included): as wide as the wider of the two, the stage at
// its bottom.
export function windowBox(s, frame, room) {
  const base = baseSize(frame);
  const stage = { width: base.width * s, height: base.height * s };
  const k = stage.height / RENDER_MARGIN_RATIO / frame.boundsH;
  const headTop = stage.height / 2 - frame.maxY * k;
  return { width: Math.max(stage.width, room.width), height: stage.height + Math.max(0, room.height - headTop) };
}

// Physical size of a window of CSS size `box`.
export function windowSize(box, scaleFactor) {
  return {
    width: Math.max(1, Math.round(box.width * scaleFactor)),
    height: Math.max(1, Math.round(box.height * scaleFactor)),
  };
}

// Where a window of physical size `box`, its stage at scale `scale`, goes: with a saved point, so
// that the stage's top-left lands on it; otherwise so that the feet stay at `feet`.
export function windowTarget({ saved, feet, box, scale, scaleFactor, frame }) {
  const rect = stageRect(scale, box.width, box.height, scaleFactor, frame);
  if (saved) return { x: saved.x - Math.round(rect.left), y: saved.y - Math.round(rect.top) };
  const inner = rectFeet(rect, frame);
  return { x: Math.round(feet.x - inner.x), y: Math.round(feet.y - inner.y) };
}

// Window position that centres a physical stage rectangle in a work area.
export function centredTarget(workArea, rect) {
  return {
    x: workArea.position.x + Math.round((workArea.size.width - rect.width) / 2 - rect.left),
    y: workArea.position.y + Math.round((workArea.size.height - rect.height) / 2 - rect.top),
  };
}

// The chat anchor: the stage rectangle narrowed vertically to the character.
export function characterBand(rect, frame) {
  if (!frame.ready) return rect;
  const k = rect.height / RENDER_MARGIN_RATIO / frame.boundsH;
  return { ...rect, top: rect.top + rect.height / 2 - frame.maxY * k, height: (frame.maxY - frame.minY) * k };
}

// The box the character draws into inside a stage rectangle, in any pose: her reach as drawn
// there, about the model's origin at the rectangle's centre.
export function characterBox(rect, frame) {
  if (!frame.ready) return rect;
  const k = rect.height / RENDER_MARGIN_RATIO / frame.boundsH;
  const { minX, minY, maxX, maxY } = frame.reach;
  const originX = rect.left + rect.width / 2;
  const left = frame.sign > 0 ? originX + minX * k : originX - maxX * k;
  return { left, top: rect.top + rect.height / 2 - maxY * k, width: (maxX - minX) * k, height: (maxY - minY) * k };
}

// Whole pixels that bring a box into a work area ({position, size}); a box larger than the area
// keeps its top-left corner on it.
export function shiftIntoArea(box, workArea) {
  const along = (start, length, areaStart, areaLength) => {
    const over = start + length - (areaStart + areaLength);
    const shift = over > 0 ? -Math.ceil(over) : 0;
    return start + shift < areaStart ? Math.ceil(areaStart - start) : shift;
  };
  return {
    x: along(box.left, box.width, workArea.position.x, workArea.size.width),
    y: along(box.top, box.height, workArea.position.y, workArea.size.height),
  };
}

// Scale of a first run: 40 percent of the range the work area allows.
export function firstRunScale(monitor) {
  const area = workAreaCss(monitor);
  if (!area) return null;
  const { minS, maxS } = scaleLimits(area.width, area.height);
  return percentToScale(FIRST_RUN_PERCENT, minS, maxS);
}

// The tray's next size, from the monitor's limits or fixed ones without a monitor.
export function cycledScale(scale, limits) {
  const { minS, maxS } = limits ?? FALLBACK_SCALE_LIMITS;
  return nextSizeStep(scale, minS, maxS);
}

export function roundToDevicePixels(v, dpr) {
  return Math.round(v * dpr) / dpr;
}
