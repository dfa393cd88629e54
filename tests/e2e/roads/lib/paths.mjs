// Where the built program, the X helper and the artefacts are; ctest passes them in.
import { fileURLToPath } from 'node:url';

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set; run the roads through ctest`);
  return value;
}

export const PET_EXE = required('NUVEL_PET_EXE');
export const X_HELPER = required('NUVEL_E2E_X');
export const ARTIFACTS = required('NUVEL_E2E_ARTIFACTS');
// The Wayland-native recorder, for the roads on nested Wayland compositors.
export const WAYLAND_RECORDER = process.env.NUVEL_E2E_WAYLAND ?? '';
export const SOURCE_ROOT = fileURLToPath(new URL('../../../../', import.meta.url));
