import { describe, expect, test } from 'vitest';
import { stageRect } from '../../../src/pet/stage/geometry.js';
import { TestStage, settle, started } from './windowHarness.js';

describe('chat anchor and layout', () => {
  test('the chat anchor covers the character as fractions of the window, its revision always growing', async () => {
    const stage = await started();
    stage.clock = 0; // the epoch clock goes back
    stage.anchor.syncChatAnchor();
    await settle();
    const [first, second] = stage.calls('sync_chat_anchor').slice(-2);
    expect(second.revision).toBe(first.revision + 1);
    const page = { width: stage.win.innerWidth, height: stage.win.innerHeight };
    const rect = stageRect(stage.settings.scale, page.width, page.height, 1, stage.scale.frame());
    expect(second.x).toBeCloseTo(rect.left / page.width, 9);
    expect(second.w).toBeCloseTo(rect.width / page.width, 9);
    const k = rect.height / 1.3 / 1.7;
    expect(second.y).toBeCloseTo((rect.top + rect.height / 2 - 0.8 * k) / page.height, 9);
    expect(second.h).toBeCloseTo((1.7 * k) / page.height, 9);
  });

  test('a failed anchor is logged; the chat width is sent only when it changes', async () => {
    const stage = await started();
    stage.failCommand.sync_chat_anchor = 'chat 窗口未预创建';
    stage.anchor.syncChatAnchor();
    await settle();
    expect(stage.warnings).toContainEqual(['Failed to synchronize local chat anchor', 'chat 窗口未预创建']);
    stage.anchor.reportChatLayout();
    stage.anchor.reportChatLayout();
    await settle();
    const rect = stage.layout.shownStageRect();
    expect(stage.calls('set_chat_layout')).toEqual([{ width: Math.round(rect.width * 1.18) }]);
  });

  test('before the window has its full size the chat lays out for the stage element as it stands', async () => {
    const stage = new TestStage();
    stage.stageEl.getBoundingClientRect = () => ({ width: 250 });
    await stage.position.syncMetrics();
    expect(stage.scale.capacityReady).toBe(false);
    stage.anchor.reportChatLayout();
    await settle();
    expect(stage.calls('set_chat_layout')).toEqual([{ width: Math.round(250 * 1.18) }]);
  });
});
