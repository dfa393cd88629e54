// What the character remembers of today's petting: how many sessions it had
// and which lines it said last, so it does not repeat itself. Memory only.

const REMEMBERED_LINES = 4;

export class PettingDailyState {
  constructor({ epochNow = () => Date.now() } = {}) {
    this._epochNow = epochNow;
    this.headPettingCountToday = 0;
    this.lastPettingDialogueIds = [];
    this._dayKey = null;
  }

  ensureDayFresh() {
    const d = new Date(this._epochNow());
    const key = `${d.getFullYear()}-${d.getMonth() + 1}-${d.getDate()}`;
    if (key === this._dayKey) return;
    this._dayKey = key;
    this.headPettingCountToday = 0;
    this.lastPettingDialogueIds = [];
  }

  beginPetting() {
    this.ensureDayFresh();
  }

  endPetting(_durationMs) {
    this.ensureDayFresh();
    this.headPettingCountToday += 1;
  }

  recordDialogueId(id) {
    if (!id) return;
    const ids = this.lastPettingDialogueIds.filter((x) => x !== id);
    ids.unshift(id);
    this.lastPettingDialogueIds = ids.slice(0, REMEMBERED_LINES);
  }
}
