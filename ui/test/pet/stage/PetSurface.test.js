// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { PetSurface } from '../../../src/pet/stage/PetSurface.js';
import { fakeGl, stageWindow } from './stageFakes.js';

describe('stage surface', () => {
  it('cancels the loss of its context so that the context may come back, and draws on it no more', () => {
    const gl = fakeGl();
    const surface = new PetSurface({ document: stageWindow({ gl }).document });
    expect(surface.mount()).toBe(true);
    expect(surface.liveGl).toBe(gl);
    const lost = new Event('webglcontextlost', { cancelable: true });
    surface.canvas.dispatchEvent(lost);
    expect(lost.defaultPrevented).toBe(true);
    expect([surface.contextLost, surface.liveGl, surface.gl]).toEqual([true, null, gl]);
  });
});
