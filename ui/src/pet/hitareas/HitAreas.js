// The character's named elliptical hit areas, in reference coordinates tied to the model:
// a box referenceRenderMargin x the model's bounds, centred on its origin, (0, 0) top-left, y down.

const HIT_AREA_URL = '/interaction/nuvel_hit_areas.json';
const COORDINATE_SPACE = 'model_reference_normalized';
const HEAD_PET_ZONE_ID = 'head_pet_zone';

const num = (v, fallback) => Number(v ?? fallback);

function readArea(entry) {
  return Object.freeze({
    id: String(entry.id ?? ''),
    type: String(entry.type ?? 'ellipse'),
    x: num(entry.x, 0.5),
    y: num(entry.y, 0.5),
    width: num(entry.width, 0.3),
    height: num(entry.height, 0.3),
    priority: num(entry.priority, 0),
  });
}

function acceptable(file) {
  if (file === null || typeof file !== 'object' || !Array.isArray(file.areas)) return false;
  if (file.coordinateSpace !== COORDINATE_SPACE) return false;
  const margin = file.referenceRenderMargin;
  return Number.isFinite(margin) && margin > 0;
}

export class HitAreas {
  constructor({ fetch: fetchFn = (...args) => globalThis.fetch(...args) } = {}) {
    this._fetch = fetchFn;
    this._areas = Object.freeze([]);
    this._zone = null;
    this._margin = 1;
    this.mirrored = false;
  }

  get areas() {
    return this._areas;
  }

  get referenceRenderMargin() {
    return this._margin;
  }

  // Never rejects: a missing or malformed file keeps what was there.
  async load(url = HIT_AREA_URL) {
    let file;
    try {
      const res = await this._fetch(url);
      if (!res.ok) return;
      file = JSON.parse(await res.text());
    } catch {
      return;
    }
    if (!acceptable(file)) return;
    this._margin = file.referenceRenderMargin;
    this._zone = null;
    const areas = [];
    // An entry that is not an object ends the list; the areas before it stay.
    for (const entry of file.areas) {
      if (entry === null || typeof entry !== 'object') break;
      const area = readArea(entry);
      if (!area.id) continue;
      areas.push(area);
      if (area.id === HEAD_PET_ZONE_ID) this._zone = area;
    }
    this._areas = Object.freeze(areas);
  }

  _contains(area, nx, ny) {
    const u = this.mirrored ? 1 - nx : nx;
    const dx = (u - area.x) / (area.width / 2);
    const dy = (ny - area.y) / (area.height / 2);
    return dx * dx + dy * dy <= 1;
  }

  // Highest priority wins; on a tie the area earlier in the file keeps it.
  hitAreaAt(nx, ny) {
    let hit = null;
    for (const area of this._areas) {
      if (!this._contains(area, nx, ny)) continue;
      if (hit === null || area.priority > hit.priority) hit = area;
    }
    return hit === null ? null : hit.id;
  }

  isInHeadPetZone(nx, ny) {
    return this._zone !== null && this._contains(this._zone, nx, ny);
  }
}
