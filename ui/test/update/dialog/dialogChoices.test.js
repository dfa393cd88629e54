// @vitest-environment jsdom
// The choices are this page's module state, so each test here builds on the one before.
import { describe, expect, it } from 'vitest';
import { UpdateDialog } from '../../../src/update/dialog/UpdateDialog.js';
import { shouldShowUpdate } from '../../../src/update/dialog/updateCheck.js';
import { memoryStorage } from '../../support/storage.js';

const offer = (latest, mandatory = false) => ({ updateAvailable: true, mandatory, current: '0.2.0', latest });
const click = (dialog, text) => [...dialog.root.querySelectorAll('button')].find((b) => b.textContent === text).click();

describe('what the user chose, as the next check sees it', () => {
  const storage = memoryStorage();

  it('skipping a version quiets that version only', () => {
    click(new UpdateDialog(offer('0.3.0'), {}, { storage }), '跳过此版本');
    expect(storage.map.get('nuvel_pet_update_skip')).toBe('0.3.0');
    expect([offer('0.3.0'), offer('0.3.1'), offer('0.3.0', true)].map((r) => shouldShowUpdate(r, { storage }))).toEqual([false, true, true]);
  });

  it('later quiets every optional update for the rest of this page', () => {
    click(new UpdateDialog(offer('0.3.1'), {}, { storage }), '稍后');
    expect(storage.map.get('nuvel_pet_update_skip')).toBe('0.3.0');
    expect([offer('0.3.1'), offer('0.4.0'), offer('0.4.0', true)].map((r) => shouldShowUpdate(r, { storage }))).toEqual([false, false, true]);
  });
});
