// Application icons from the character's head: a 256 px PNG for the pages and the tray set with its .ico.
import { Resvg } from './resvg.mjs';
import { ICON_LAYERS } from './art.mjs';
import { composeSvg } from './svg.mjs';

export const ICON_SIZES = [16, 24, 32, 48, 64, 128, 256];
const HEAD_BOX = [78, 0, 940, 940];

export function renderIcon(size) {
  const svg = composeSvg(ICON_LAYERS, HEAD_BOX, [size, size]);
  return Buffer.from(new Resvg(svg, { fitTo: { mode: 'width', value: size } }).render().asPng());
}

// An .ico holding PNG images, smallest first (PNG entries are valid since Windows Vista).
export function buildIco(pngs) {
  const header = Buffer.alloc(6 + 16 * pngs.length);
  header.writeUInt16LE(0, 0);
  header.writeUInt16LE(1, 2);
  header.writeUInt16LE(pngs.length, 4);
  let offset = header.length;
  pngs.forEach(({ size, png }, i) => {
    const e = 6 + 16 * i;
    header.writeUInt8(size >= 256 ? 0 : size, e);
    header.writeUInt8(size >= 256 ? 0 : size, e + 1);
    header.writeUInt8(0, e + 2);
    header.writeUInt8(0, e + 3);
    header.writeUInt16LE(1, e + 4);
    header.writeUInt16LE(32, e + 6);
    header.writeUInt32LE(png.length, e + 8);
    header.writeUInt32LE(offset, e + 12);
    offset += png.length;
  });
  return Buffer.concat([header, ...pngs.map((p) => p.png)]);
}

// Map from repository-relative path to file bytes.
export function iconFiles() {
  const pngs = ICON_SIZES.map((size) => ({ size, png: renderIcon(size) }));
  const files = new Map();
  for (const { size, png } of pngs) files.set(`icons/tray-${size}.png`, png);
  files.set('icons/tray.ico', buildIco(pngs));
  files.set('ui/public/icon.png', pngs.find((p) => p.size === 256).png);
  return files;
}
