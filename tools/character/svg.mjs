// SVG composition helpers shared by the atlas, the icon and the previews.
import { ART_W, ART_H, DEFS, LAYERS } from './art.mjs';

// Layers clipped by the eye whites, as the renderer masks them.
export const MASKED_BY = {};
for (const side of ['r', 'l']) {
  for (const part of ['iris', 'pupil', 'hl1', 'hl2']) MASKED_BY[`eye_${side}_${part}`] = `eye_${side}_white`;
}

// A flat picture of the given layers in art space, cropped to viewBox [x, y, w, h].
export function composeSvg(ids, viewBox = [0, 0, ART_W, ART_H], size = null) {
  const [vx, vy, vw, vh] = viewBox;
  const w = size ? size[0] : vw;
  const h = size ? size[1] : vh;
  const masks = new Set(ids.map((id) => MASKED_BY[id]).filter(Boolean));
  let defs = DEFS;
  for (const m of masks) defs += `<mask id="m_${m}" maskUnits="userSpaceOnUse" x="0" y="0" width="${ART_W}" height="${ART_H}">${LAYERS[m].svg}</mask>`;
  const body = ids.map((id) => (MASKED_BY[id] ? `<g mask="url(#m_${MASKED_BY[id]})">${LAYERS[id].svg}</g>` : LAYERS[id].svg)).join('\n');
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}" viewBox="${vx} ${vy} ${vw} ${vh}"><defs>${defs}</defs>${body}</svg>`;
}
