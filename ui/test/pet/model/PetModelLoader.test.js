import { describe, test, expect, vi } from 'vitest';
import { HOME } from '../../helpers/model.js';
import { loadCore, publicFetch, readPublic } from '../../helpers/core.js';
import { CubismUserModel } from '../../../src/cubism/userModel.js';
import { PetModelLoader } from '../../../src/pet/model/PetModelLoader.js';
import { ACTION_NAMES } from '../../../src/pet/model/constants.js';

const settings = () => JSON.parse(new TextDecoder().decode(readPublic(`${HOME}16.model3.json`)));
const encoded = (json) => new TextEncoder().encode(JSON.stringify(json)).buffer;

// What the loader reads of the shipped character, with `overrides` answering in place of her files.
async function load({ overrides = {}, settings: s = null, fetch = null, options = {} } = {}) {
  loadCore();
  const files = publicFetch(overrides);
  const loader = new PetModelLoader({ fetch: fetch ?? files.fetch, createImageBitmap: null });
  const data = s === null ? readPublic(`${HOME}16.model3.json`) : encoded(s);
  const model = new CubismUserModel();
  const record = await loader.load(model, data, data.byteLength, HOME, options);
  return { record, model, calls: files.calls };
}

describe('the files it reads', () => {
  test('asks for every file of the character before the first one has answered', async () => {
    const { fetch: files } = publicFetch();
    const waiting = [];
    const fetch = (url) => new Promise((resolve) => waiting.push({ url, answer: () => resolve(files(url)) }));
    const loading = load({ fetch });
    await new Promise((resolve) => setTimeout(resolve, 0));
    const s = settings().FileReferences;
    const expected = [
      s.Moc,
      s.Physics,
      ...s.Textures,
      'actions.json',
      ...Object.values(s.Motions)
        .flat()
        .map((m) => m.File),
      ...s.Expressions.map((e) => e.File),
    ];
    expect(waiting.map((w) => w.url).sort()).toEqual(expected.map((f) => HOME + f).sort());
    for (const w of waiting) w.answer();
    const { record } = await loading;
    expect(record.expressions.size).toBe(12);
  });

  test('loads the texture file the caller names in place of the listed one', async () => {
    const { calls } = await load({ options: { textureFile: () => '16.1024/texture_00.png' } });
    expect(calls).toContain(`${HOME}16.1024/texture_00.png`);
    expect(calls).not.toContain(`${HOME}nuvel.2048/texture_00.png`);
  });
});

describe('a file that fails', () => {
  const mocFail = { [`${HOME}16.moc3`]: null };
  const cases = [
    ['no moc in the settings', {}, (s) => delete s.FileReferences.Moc, 'model3.json has no Moc'],
    ['moc answered 404', mocFail, null, 'failed to load /live2d/nuvel/16.moc3'],
    [
      'moc fetch throws',
      {
        [`${HOME}16.moc3`]: () => {
          throw new TypeError('network');
        },
      },
      null,
      'failed to load /live2d/nuvel/16.moc3',
    ],
    ['physics missing', { [`${HOME}16.physics3.json`]: null }, null, 'failed to load /live2d/nuvel/16.physics3.json'],
    ['texture missing', { [`${HOME}nuvel.2048/texture_00.png`]: null }, null, 'failed to load texture nuvel.2048/texture_00.png'],
  ];
  test.each(cases)('%s rejects with its text', async (_, overrides, edit, text) => {
    let s = null;
    if (edit) {
      s = settings();
      edit(s);
    }
    await expect(load({ overrides, settings: s })).rejects.toThrow(new Error(text));
  });

  test('a failed motion is warned about and left out; a failed expression is left out', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { record } = await load({ overrides: { [`${HOME}motions/nod.motion3.json`]: null, [`${HOME}expressions/smug.exp3.json`]: null } });
    expect(warn).toHaveBeenCalledWith('[pet] motion nod_0 load failed', expect.any(Error));
    expect(warn.mock.calls[0][1].message).toBe('failed to load /live2d/nuvel/motions/nod.motion3.json');
    warn.mockRestore();
    expect(record.motions.has('nod_0')).toBe(false);
    expect(record.motions.has('sway_0')).toBe(true);
    expect([...record.expressions.keys()]).not.toContain('smug');
    expect(record.expressions.size).toBe(11);
  });

  test.each([
    ['missing', null],
    ['without an actions array', '{"actions": {"nod": 1}}'],
    ['not JSON', 'nope'],
  ])('a manifest %s leaves the manifest null', async (_, body) => {
    const { record } = await load({ overrides: { [`${HOME}actions.json`]: body } });
    expect(record.manifest).toBeNull();
  });
});

describe('the record', () => {
  test('the manifest lists the actions, one motion each', async () => {
    const { record } = await load();
    expect(record.manifest.map((a) => a.name)).toEqual(ACTION_NAMES);
    expect([...record.motions.keys()]).toEqual(ACTION_NAMES.map((name) => `${name}_0`));
  });

  test.each([
    ['the eyes the settings name', ['ParamEyeROpen'], ['ParamEyeROpen']],
    ['both eyes when the settings name none', [], ['ParamEyeLOpen', 'ParamEyeROpen']],
    ['both eyes without a blink group', null, ['ParamEyeLOpen', 'ParamEyeROpen']],
  ])('the blink drives %s', async (_, ids, expected) => {
    const s = settings();
    s.Groups = ids === null ? s.Groups.filter((g) => g.Name !== 'EyeBlink') : s.Groups.map((g) => (g.Name === 'EyeBlink' ? { ...g, Ids: ids } : g));
    const { record } = await load({ settings: s });
    expect(record.eyeBlinkIds).toEqual(expected);
  });

  test('motion entries take the fades the settings give, else 1 s; a file that is not there is left out', async () => {
    const s = settings();
    Object.assign(s.FileReferences.Motions.sway[0], { FadeInTime: 0.25, FadeOutTime: 0.75 });
    s.FileReferences.Motions.nod = [{ File: 'motions/nod.motion3.json' }, { File: 'motions/missing.motion3.json' }];
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { record } = await load({ settings: s });
    warn.mockRestore();
    const fades = (key) => [record.motions.get(key).getFadeInTime(), record.motions.get(key).getFadeOutTime()];
    expect(fades('nod_0')).toEqual([1, 1]);
    expect(fades('sway_0')).toEqual([0.25, 0.75]);
    expect(record.motions.has('nod_1')).toBe(false);
  });
});
