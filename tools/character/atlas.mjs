// Packs the layer boxes into the square texture atlas and renders it.
import { Resvg } from './resvg.mjs';
import { DEFS, LAYERS } from './art.mjs';
import { encodeMips } from './mips.mjs';

export const ATLAS_SIZE = 2048;
const GAP = 4;

// Shelf packing, tallest first, at the largest art scale (in steps of 0.02) that fits.
export function packAtlas(layerIds) {
  for (let scale = 1; scale > 0.3; scale -= 0.02) {
    const place = tryPack(layerIds, scale);
    if (place) return { scale, place };
  }
  throw new Error('atlas: layers do not fit');
}

function tryPack(ids, scale) {
  const items = ids
    .map((id) => {
      const [x0, y0, x1, y1] = LAYERS[id].box;
      return { id, w: Math.ceil((x1 - x0) * scale), h: Math.ceil((y1 - y0) * scale) };
    })
    .sort((a, b) => b.h - a.h || b.w - a.w || (a.id < b.id ? -1 : 1));
  const place = new Map();
  let x = GAP;
  let y = GAP;
  let shelf = 0;
  for (const it of items) {
    if (x + it.w + GAP > ATLAS_SIZE) {
      x = GAP;
      y += shelf + GAP;
      shelf = 0;
    }
    if (y + it.h + GAP > ATLAS_SIZE || it.w + 2 * GAP > ATLAS_SIZE) return null;
    place.set(it.id, { x, y, w: it.w, h: it.h });
    x += it.w + GAP;
    shelf = Math.max(shelf, it.h);
  }
  return place;
}

export function atlasSvg(place) {
  const parts = [];
  for (const [id, p] of place) {
    const [x0, y0, x1, y1] = LAYERS[id].box;
    parts.push(
      `<svg x="${p.x}" y="${p.y}" width="${p.w}" height="${p.h}" viewBox="${x0} ${y0} ${x1 - x0} ${y1 - y0}" preserveAspectRatio="none" overflow="hidden">${LAYERS[id].svg}</svg>`,
    );
  }
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${ATLAS_SIZE}" height="${ATLAS_SIZE}" viewBox="0 0 ${ATLAS_SIZE} ${ATLAS_SIZE}"><defs>${DEFS}</defs>${parts.join('\n')}</svg>`;
}

// The atlas at size x size: its PNG (straight alpha) and its mipmap levels (premultiplied).
export function renderAtlas(place, size = ATLAS_SIZE) {
  const image = new Resvg(atlasSvg(place), { fitTo: { mode: 'width', value: size } }).render();
  return { png: Buffer.from(image.asPng()), mips: encodeMips(image.pixels, image.width, image.height) };
}
