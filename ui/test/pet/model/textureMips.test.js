// The texture's mipmap file: what the character generator writes, the page reads back level by
// level, and anything else is refused rather than uploaded.
import { describe, expect, test } from 'vitest';
import { encodeMips } from '../../../../tools/character/mips.mjs';
import { readMips } from '../../../src/pet/model/textureMips.js';
import { decodeTexture } from '../../../src/pet/model/texture.js';
import { readPublic } from '../../helpers/core.js';

const arrayBuffer = (bytes) => bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);

// A 4 x 2 image whose texels count up, so that each level's means are easy to check.
const tiny = () => Uint8Array.from({ length: 4 * 2 * 4 }, (_, i) => i * 4);

describe('a mipmap file', () => {
  test('holds every level down to 1 x 1, each texel the rounded mean of the four above it', () => {
    const read = readMips(arrayBuffer(encodeMips(tiny(), 4, 2)));
    expect(read.levels.map((l) => [l.width, l.height])).toEqual([
      [4, 2],
      [2, 1],
      [1, 1],
    ]);
    expect(Array.from(read.levels[0].pixels)).toEqual(Array.from(tiny()));
    // Texels 0, 1, 4 and 5 of the first level, channel by channel: (0 + 16 + 64 + 80) / 4 and so on.
    expect(Array.from(read.levels[1].pixels.subarray(0, 4))).toEqual([40, 44, 48, 52]);
    // Its two texels, (40 + 72) / 2 for the red channel.
    expect(read.levels[2].pixels[0]).toBe(56);
  });

  test('the character texture at 1024² has eleven levels', () => {
    const read = readMips(readPublic('/live2d/nuvel/16.1024/texture_00.mips'));
    expect([read.width, read.height, read.levels.length]).toEqual([1024, 1024, 11]);
  });

  const whole = () => encodeMips(tiny(), 4, 2);
  test.each([
    ['shorter than its header', () => whole().subarray(0, 12), 'mips: too short'],
    ['another kind of file', () => Buffer.concat([Buffer.from('\x89PNG\r\n\x1a\n'), whole().subarray(8)]), 'mips: not a mipmap file'],
    ['a side that is not a power of two', () => whole().fill(3, 8, 9), 'mips: unusable size 3 x 2'],
    ['cut off in its last level', () => whole().subarray(0, whole().length - 1), 'mips: truncated'],
    ['with bytes after its last level', () => Buffer.concat([whole(), Buffer.alloc(4)]), 'mips: trailing bytes'],
  ])('%s is refused', (_, bytes, message) => {
    expect(() => readMips(arrayBuffer(bytes()))).toThrow(message);
  });

  test('the generator takes only power-of-two sides', () => {
    expect(() => encodeMips(new Uint8Array(3 * 2 * 4), 3, 2)).toThrow('not a power of two');
  });

  test('a fetched mipmap file that cannot be read fails like a missing texture', async () => {
    const response = { arrayBuffer: async () => new ArrayBuffer(8) };
    await expect(decodeTexture(response, '16.1024/texture_00.mips', null)).rejects.toThrow(new Error('failed to load texture 16.1024/texture_00.mips'));
  });
});
