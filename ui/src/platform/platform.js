import { COMMANDS } from './bridgeNames.js';
import { invoke } from './pageBridge.js';
// The one place where pages learn their platform and reach the native shell.

export const DESKTOP = 'desktop';
const ANDROID = 'android';
const WEB = 'web';

const PLATFORMS = [ANDROID, DESKTOP, WEB];

export function detectPlatform(scope = globalThis) {
  try {
    const asked = new URLSearchParams(scope.location?.search ?? '').get('platform');
    if (PLATFORMS.includes(asked)) return asked;
  } catch {
    // An unreadable address leaves the choice to the globals below.
  }
  if (scope.NuvelAndroid) return ANDROID;
  if (scope.__NUVEL_BRIDGE__) return DESKTOP;
  return WEB;
}

export const currentPlatform = detectPlatform();

// The system this build runs on, as the pages name it. The update target matches the native
// update facility's "<os>-<arch>", so the update check asks for packages this build can install.
export const SYSTEM_NAME = 'Linux';
export const AUTO_START_NOTE = '登录后自动启动';
export const UPDATE_TARGET = 'linux-x86_64';

function invokeNative(cmd, args) {
  if (currentPlatform !== DESKTOP) return Promise.reject(new Error(`no native shell on ${currentPlatform}`));
  return invoke(cmd, args);
}

export async function openUrl(url) {
  try {
    await invokeNative(COMMANDS.OPEN_URL, { url: String(url) });
    return true;
  } catch {
    return false;
  }
}

export async function setAutoStart(enabled) {
  try {
    await invokeNative(COMMANDS.SET_AUTO_START, { enabled: enabled === true });
    return true;
  } catch {
    return false;
  }
}

export async function getAutoStart() {
  try {
    return (await invokeNative(COMMANDS.GET_AUTO_START, {})) === true;
  } catch {
    return false;
  }
}

// The platform layer's hooks for the Android shell, part of its named surface; this build has no
// such shell, so nothing here calls them and they answer neutral values.
// Passes a shell action (e.g. 'toggle') on to the shell.
export function forwardShellAction(_name) {}
// Passes a pet action (e.g. { action: 'wave' }) on to the shell.
export function forwardPetAction(_action) {}
// The shell's object on the page, if any.
export function nativeShell() {
  return null;
}
// Whether the shell's overlay mode is on.
export function shellOverlayMode() {
  return false;
}

const EDITABLE = 'input, textarea, [contenteditable="true"]';

// The web view's menu only where it helps: text fields and selected text.
function allowsContextMenu(event, doc) {
  const target = event.target;
  const element = target?.nodeType === 1 ? target : target?.parentElement;
  if (element?.closest?.(EDITABLE)) return true;
  const selected = doc.getSelection?.()?.toString() ?? '';
  return selected.trim() !== '';
}

function installContextMenuFilter(doc) {
  doc.addEventListener('contextmenu', (event) => {
    if (!allowsContextMenu(event, doc)) event.preventDefault();
  });
}

if (currentPlatform === DESKTOP && globalThis.document) installContextMenuFilter(globalThis.document);
