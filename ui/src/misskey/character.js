// The agent character this pet stands for and the dialogue style its new sessions use: build
// settings beside the origin (VITE_CHARACTER_ID, VITE_DIALOGUE_STYLE_ID), the local agent
// server's ids when unset. A build for a real server sets all three.

import { LOCAL_CHARACTER_ID, LOCAL_DIALOGUE_STYLE_ID } from './constants.js';

const SERVER_ID = /^[0-9A-Za-z]{1,64}$/;

/** The configured id text, trimmed; empty means the fallback. Anything but a server id stops the pages. */
function parseServerId(configured, fallback, setting) {
  const text = String(configured ?? '').trim();
  if (text === '') return fallback;
  if (!SERVER_ID.test(text)) throw new Error(`The configured ${setting} must be a server id (letters and digits)`);
  return text;
}

export const DEFAULT_CHARACTER_ID = parseServerId(import.meta.env?.VITE_CHARACTER_ID, LOCAL_CHARACTER_ID, 'VITE_CHARACTER_ID');
export const DEFAULT_DIALOGUE_STYLE_ID = parseServerId(import.meta.env?.VITE_DIALOGUE_STYLE_ID, LOCAL_DIALOGUE_STYLE_ID, 'VITE_DIALOGUE_STYLE_ID');
