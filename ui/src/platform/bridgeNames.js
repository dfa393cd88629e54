// The names the pages and the native shell share: the program commands pages invoke and the events
// that pass between pages and the shell. The shell holds the same names in
// src/shared/bridge_names.h, and a test compares the two.

export const COMMANDS = Object.freeze({
  OPEN_URL: 'open_url',
  GET_AUTO_START: 'get_auto_start',
  SET_AUTO_START: 'set_auto_start',
  SHOW_RECORDS: 'show_records',
  SHOW_UPDATE: 'show_update',
  CURRENT_UPDATE_PAYLOAD: 'current_update_payload',
  CHAT_LAYOUT: 'chat_layout',
  HIDE_CHAT: 'hide_chat',
  UPDATE_HIT_MASK: 'update_hit_mask',
  SET_PET_BOUNDS: 'set_pet_bounds',
  SET_CHAT_LAYOUT: 'set_chat_layout',
  SYNC_CHAT_ANCHOR: 'sync_chat_anchor',
  SEND_CHAT_CUE: 'send_chat_cue',
  SET_CHAT_STATE: 'set_chat_state',
  SHOW_CHAT: 'show_chat',
  LOAD_CHAT_AHEAD: 'load_chat_ahead',
  SHOW_SETTINGS: 'show_settings',
  MIAUTH_BEGIN: 'miauth_begin',
  MIAUTH_END: 'miauth_end',
});

export const EVENTS = Object.freeze({
  GLOBAL_MOUSE: 'global-mouse',
  CHAT_LAYOUT: 'chat-layout',
  CHAT_STATE: 'chat-state',
  CHAT_WINDOW_STATE: 'chat-window-state',
  CHAT_CUE: 'chat-cue',
  CHAT_CANCEL: 'chat-cancel',
  MIAUTH_CALLBACK: 'miauth-callback',
  TRAY_ACTION: 'tray-action',
  SETTINGS_OPEN: 'settings-open',
  SETTINGS_CHANGED: 'settings-changed',
  PET_MOOD: 'pet-mood',
  RECORDS_OPEN: 'records-open',
  UPDATE_OPEN: 'update-open',
  SCREEN_UNSEEN: 'screen-unseen',
});
