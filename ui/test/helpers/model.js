// A ready PetModel on the shipped character files, without a GL context.
import { PetModel } from '../../src/pet/model/PetModel.js';
import { loadCore, publicFetch, readPublic } from './core.js';

export const HOME = '/live2d/nuvel/';

export async function loadPetModel({ overrides = {}, random = () => 0, settings = null } = {}) {
  loadCore();
  const { fetch, calls } = publicFetch(overrides);
  const model = new PetModel({ fetch, random });
  const data = settings === null ? readPublic(`${HOME}16.model3.json`) : new TextEncoder().encode(JSON.stringify(settings)).buffer;
  await model.loadFromSetting(data, data.byteLength, HOME, {});
  return { model, calls };
}

export const param = (model, id) => model.getModel().getParameterValueById(id);

export function run(model, seconds, dt = 1 / 60) {
  const n = Math.round(seconds / dt);
  for (let i = 0; i < n; i++) model.update(dt);
}
