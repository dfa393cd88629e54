// Limits of the conversation and the timings the chat view plays replies with.

export const TIMELINE_LIMIT = 100;
export const CUE_PAGE_MS = 400;
export const CONTROL_REQUEST_FOCUS_AGE_MS = 20000;

export const MESSAGE_LIMIT = 60;
export const USER_TEXT_LIMIT = 2000;
export const REPLY_TEXT_LIMIT = 12000;
export const REPLY_POLL_MS = 2500;

export const CHAT_STORAGE_KEY = 'nuvel_chat_v1';

export const TEXT_REPLY_TOO_LONG = '回复过长';
export const TEXT_REPLY_UNFINISHED = '回复未完成';
export const TEXT_REPLY_FAILED = '这次没能完成回复。内容已保留，可以重试。';
