import { describe, test, expect } from 'vitest';
import { loadCore, readPublic } from '../helpers/core.js';

const Core = loadCore();
const moc = () => readPublic('/live2d/nuvel/16.moc3');

describe('version probes', () => {
  test('latest format 4, the shipped moc reports 4, a zeroed buffer reports 0', () => {
    expect(Core.Version.csmGetLatestMocVersion()).toBe(4);
    expect(Core.Version.csmGetMocVersion(moc())).toBe(4);
    expect(Core.Version.csmGetMocVersion(null, new ArrayBuffer(64))).toBe(0);
    expect(Core.Version.csmGetVersion()).toBeGreaterThan(0);
    expect(() => Core.Version.csmGetMocVersion(42)).toThrow();
  });
});

describe('moc validation', () => {
  const patch = (fn) => {
    const b = new Uint8Array(moc().slice(0));
    fn(b, new DataView(b.buffer));
    return b.buffer;
  };
  const cases = [
    ['other magic', (b) => (b[0] = 0x4d), 'not a Nuvel moc file'],
    ['future version', (b, v) => v.setUint32(8, 5, true), 'unsupported moc format version 5'],
    ['corrupted body', (b) => (b[b.length - 9] ^= 0xff), 'checksum mismatch'],
  ];
  test.each(cases)('%s is rejected', (_, fn, reason) => {
    expect(Core.Moc.validate(patch(fn))).toBe(reason);
    expect(Core.Moc.fromArrayBuffer(patch(fn))).toBeNull();
  });

  test('a truncated file is rejected', () => {
    expect(Core.Moc.validate(moc().slice(0, 1000))).toBe('file length does not match its header');
    expect(Core.Moc.validate(new ArrayBuffer(10))).toBe('not a Nuvel moc file');
  });

  test('the shipped moc loads; values are clamped and repaired on update', () => {
    const model = Core.Model.fromMoc(Core.Moc.fromArrayBuffer(moc()));
    const i = model.parameters.ids.indexOf('ParamAngleX');
    model.parameters.values[i] = 99;
    model.parameters.values[i + 1] = NaN;
    model.update();
    expect(model.parameters.values[i]).toBe(30);
    expect(model.parameters.values[i + 1]).toBe(0);
    expect(model.drawables.vertexPositions.every((p) => p.every(Number.isFinite))).toBe(true);
  });
});
