// @resvg/resvg-js lives in ui/node_modules; resolve it from there so the tool runs from any directory.
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const require = createRequire(join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'ui', 'package.json'));
export const { Resvg } = require('@resvg/resvg-js');
