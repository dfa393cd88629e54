// Bakes the rig into a Nuvel moc image (layout in docs/moc-format.md).
import { ART_W, ART_H, LAYERS } from './art.mjs';
import { ATLAS_SIZE } from './atlas.mjs';
import { PARAMETERS, DEFORMERS, MESHES } from './rig.mjs';

export const MOC_MAGIC = 'NUVELMOC';
export const MOC_VERSION = 4;
const HEADER = 32;

// Model space: origin at the centre of the static bounds (the union of the mesh boxes), y up,
// the bounds two units high.
export function modelSpace() {
  let minX = Infinity,
    minY = Infinity,
    maxX = -Infinity,
    maxY = -Infinity;
  for (const m of MESHES) {
    const [x0, y0, x1, y1] = LAYERS[m.layer].box;
    minX = Math.min(minX, x0);
    minY = Math.min(minY, y0);
    maxX = Math.max(maxX, x1);
    maxY = Math.max(maxY, y1);
  }
  const cx = (minX + maxX) / 2;
  const cy = (minY + maxY) / 2;
  const ppu = (maxY - minY) / 2;
  return { cx, cy, ppu, toX: (x) => (x - cx) / ppu, toY: (y) => (cy - y) / ppu, bounds: [minX, minY, maxX, maxY] };
}

// One parameter record per keyform; the first axis varies fastest.
function keyformValues(axes) {
  let list = [Object.fromEntries(PARAMETERS.map(([id, , , def]) => [id, def]))];
  for (const [id, keys] of axes) list = keys.flatMap((k) => list.map((v) => ({ ...v, [id]: k })));
  return list;
}

export function bakeMoc(atlas) {
  const S = modelSpace();
  const paramIndex = new Map(PARAMETERS.map(([id], i) => [id, i]));
  const floats = [];
  const indices = [];
  const axesOut = (axes) =>
    axes.map(([id, keys]) => {
      if (!paramIndex.has(id)) throw new Error(`rig: unknown parameter ${id}`);
      return { p: paramIndex.get(id), keys };
    });
  const defIndex = new Map(DEFORMERS.map((d, i) => [d.id, i]));
  const parentOf = (name) => {
    if (name === null) return -1;
    if (!defIndex.has(name)) throw new Error(`rig: unknown deformer ${name}`);
    return defIndex.get(name);
  };

  const deformers = DEFORMERS.map((d) => {
    const out = { id: d.id, type: d.type, parent: parentOf(d.parent), axes: axesOut(d.axes), data: floats.length };
    const kfs = keyformValues(d.axes);
    if (d.type === 'rotation') {
      out.pivotX = S.toX(d.pivot[0]);
      out.pivotY = S.toY(d.pivot[1]);
      for (const v of kfs) {
        const k = { dx: 0, dy: 0, angle: 0, scale: 1, opacity: 1, ...d.key(v) };
        floats.push(k.dx / S.ppu, -k.dy / S.ppu, k.angle, k.scale, k.opacity);
      }
    } else {
      const [x0, y0, x1, y1] = d.rect;
      out.rect = [S.toX(x0), S.toY(y1), S.toX(x1), S.toY(y0)];
      out.cols = d.cols;
      out.rows = d.rows;
      const ops = [];
      for (const v of kfs) {
        const k = d.key(v);
        for (let j = 0; j <= d.rows; j++) {
          for (let i = 0; i <= d.cols; i++) {
            const u = i / d.cols;
            const w = 1 - j / d.rows;
            const ax = x0 + u * (x1 - x0);
            const ay = y0 + w * (y1 - y0);
            const [px, py] = k.f ? k.f(ax, ay, u, w) : [ax, ay];
            floats.push(S.toX(px), S.toY(py));
          }
        }
        ops.push(k.opacity ?? 1);
      }
      out.opacity = floats.length;
      floats.push(...ops);
    }
    return out;
  });

  const meshIndex = new Map(MESHES.map((m, i) => [m.layer, i]));
  const drawables = MESHES.map((m) => {
    const [x0, y0, x1, y1] = LAYERS[m.layer].box;
    const [cols, rows] = m.grid;
    const place = atlas.place.get(m.layer);
    const out = {
      id: m.layer,
      parent: parentOf(m.parent),
      texture: 0,
      vertexCount: (cols + 1) * (rows + 1),
      axes: axesOut(m.axes),
      drawOrder: m.order,
      masks: m.masks.map((l) => meshIndex.get(l)),
      flags: 0,
    };
    out.uvs = floats.length;
    for (let j = 0; j <= rows; j++) {
      for (let i = 0; i <= cols; i++) floats.push((place.x + (i / cols) * place.w) / ATLAS_SIZE, (place.y + (j / rows) * place.h) / ATLAS_SIZE);
    }
    out.positions = floats.length;
    const ops = [];
    for (const v of keyformValues(m.axes)) {
      const k = m.key(v);
      for (let j = 0; j <= rows; j++) {
        for (let i = 0; i <= cols; i++) {
          const ax = x0 + (i / cols) * (x1 - x0);
          const ay = y0 + (j / rows) * (y1 - y0);
          const [px, py] = k.f ? k.f(ax, ay) : [ax, ay];
          floats.push(S.toX(px), S.toY(py));
        }
      }
      ops.push(k.opacity ?? 1);
    }
    out.opacities = floats.length;
    floats.push(...ops);
    out.indexOffset = indices.length;
    for (let j = 0; j < rows; j++) {
      for (let i = 0; i < cols; i++) {
        const a = j * (cols + 1) + i;
        const b = a + 1;
        const c = a + cols + 1;
        const d = c + 1;
        indices.push(a, c, b, b, c, d);
      }
    }
    out.indexCount = indices.length - out.indexOffset;
    return out;
  });

  const structure = {
    canvas: { width: ART_W, height: ART_H, originX: S.cx, originY: S.cy, pixelsPerUnit: S.ppu },
    parameters: PARAMETERS.map(([id, min, max, def]) => ({ id, min, max, def })),
    deformers,
    drawables,
  };
  return encodeMoc(structure, Float32Array.from(floats), Uint16Array.from(indices));
}

export function crc32(bytes) {
  let c = 0xffffffff;
  for (let i = 0; i < bytes.length; i++) {
    c ^= bytes[i];
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  }
  return (c ^ 0xffffffff) >>> 0;
}

export function encodeMoc(structure, floats, indices, version = MOC_VERSION) {
  const json = Buffer.from(JSON.stringify(structure), 'utf8');
  const jsonPadded = (json.length + 3) & ~3;
  const indexBytes = (indices.length * 2 + 3) & ~3;
  const buf = Buffer.alloc(HEADER + jsonPadded + floats.length * 4 + indexBytes, 0);
  buf.write(MOC_MAGIC, 0, 'latin1');
  buf.writeUInt32LE(version, 8);
  buf.writeUInt32LE(0, 12);
  buf.writeUInt32LE(json.length, 16);
  buf.writeUInt32LE(floats.length, 20);
  buf.writeUInt32LE(indices.length, 24);
  json.copy(buf, HEADER);
  buf.fill(0x20, HEADER + json.length, HEADER + jsonPadded);
  Buffer.from(floats.buffer, floats.byteOffset, floats.byteLength).copy(buf, HEADER + jsonPadded);
  Buffer.from(indices.buffer, indices.byteOffset, indices.byteLength).copy(buf, HEADER + jsonPadded + floats.length * 4);
  buf.writeUInt32LE(crc32(buf.subarray(HEADER)), 28);
  return buf;
}
