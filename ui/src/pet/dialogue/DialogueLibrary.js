// The character's lines: loads the scene files, chooses lines by scene and tag or at random, and
// turns them into pages for the speech bubble. Everything it remembers lasts one run of the page.
import { DialoguePager } from './DialoguePager.js';
import { expandPlaceholders } from './placeholders.js';
import { timeSceneOf } from './timeScenes.js';
import { applyCooldown } from './cooldown.js';
import { weightedPick, buildBag } from './weightedDraw.js';

export const DIALOGUE_SCENES = Object.freeze({
  user_click: '/dialogue/user_click.json',
  interaction: '/dialogue/interaction.json',
  head_petting: '/dialogue/head_petting.json',
  morning: '/dialogue/time/morning.json',
  forenoon: '/dialogue/time/forenoon.json',
  lunch: '/dialogue/time/lunch.json',
  afternoon: '/dialogue/time/afternoon.json',
  dinner: '/dialogue/time/dinner.json',
  evening: '/dialogue/time/evening.json',
  late_night: '/dialogue/time/late_night.json',
  deep_night: '/dialogue/time/deep_night.json',
});

const speakable = (text) => typeof text === 'string' && text.trim() !== '';
const entryIdOf = (entry) => (typeof entry.id === 'string' ? entry.id : '');

export class DialogueLibrary {
  // epochNow is the wall clock: cooldowns, placeholders and the time-of-day scene follow it.
  constructor({ fetch: fetchFn = globalThis.fetch?.bind(globalThis), epochNow = () => Date.now(), random = Math.random, pager = new DialoguePager() } = {}) {
    this._fetch = fetchFn;
    this._epochNow = epochNow;
    this._random = random;
    this._pager = pager;
    this._files = new Map();
    this._bags = new Map();
  }

  // A scene that cannot be fetched or parsed simply stays silent.
  async loadAll() {
    await Promise.all(
      Object.entries(DIALOGUE_SCENES).map(async ([scene, path]) => {
        try {
          const res = await this._fetch(path);
          if (!res || !res.ok) return;
          this._files.set(scene, await res.json());
        } catch {
          // skipped on purpose
        }
      }),
    );
  }

  _candidates(scene) {
    const entries = this._files.get(scene)?.entries;
    if (!Array.isArray(entries)) return [];
    return entries.filter((e) => e !== null && typeof e === 'object' && e.enabled !== false && speakable(e.text));
  }

  _applyCooldown(list, now) {
    return applyCooldown(list, now);
  }

  _weightedPick(list) {
    return weightedPick(list, this._random);
  }

  _buildBag(list, boost) {
    return buildBag(list, boost, this._random);
  }

  // Exclusions and cooldowns shape a bag only when it is filled; a bag is handed out to its end.
  selectByTag(scene, tag, excludeIds, boost = 0) {
    let list = this._candidates(scene).filter((e) => Array.isArray(e.tags) && e.tags.includes(tag));
    if (list.length === 0) return null;
    const excluded = new Set(excludeIds ?? []);
    if (excluded.size > 0) {
      const kept = list.filter((e) => !(typeof e.id === 'string' && excluded.has(e.id)));
      if (kept.length > 0) list = kept;
    }
    const now = this._epochNow();
    const pool = this._applyCooldown(list, now);
    const key = `${scene}:${tag}`;
    let bag = this._bags.get(key);
    if (!bag || bag.length === 0) {
      bag = this._buildBag(pool, boost);
      this._bags.set(key, bag);
    }
    const entry = bag.shift();
    entry.lastSelectedDate = now;
    return entry;
  }

  // Random talk plus the small talk of the hour; no bag, so a line may come twice in a row.
  selectRandom() {
    const now = this._epochNow();
    const pool = [...this._candidates('user_click'), ...this._candidates(timeSceneOf(new Date(now)))];
    if (pool.length === 0) return null;
    const entry = this._weightedPick(this._applyCooldown(pool, now));
    entry.lastSelectedDate = now;
    return entry;
  }

  expandPlaceholders(text, date) {
    return expandPlaceholders(text, date);
  }

  resolveEntry(entry, maxChars, maxPages) {
    if (!entry || !speakable(entry.text)) return null;
    const finalText = expandPlaceholders(entry.text, new Date(this._epochNow()));
    if (!speakable(finalText)) return null;
    return { entryId: entryIdOf(entry), finalText, pages: this._pager.paginate(finalText, maxChars, maxPages) };
  }

  resolveSceneTag(scene, tag, excludeIds, boost = 0) {
    const entry = this.selectByTag(scene, tag, excludeIds, boost);
    if (!entry) return null;
    const file = this._files.get(scene);
    return this.resolveEntry(entry, file?.singlePageMaxChars, file?.maxPages);
  }

  // Random lines always use the bubble's own limits, whatever their files say.
  resolveRandom() {
    return this.resolveEntry(this.selectRandom());
  }
}
