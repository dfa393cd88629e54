export { ChatModel } from './ChatModel.js';
export { AgentProvider } from './AgentProvider.js';
export { Typewriter } from './Typewriter.js';
export { relativeTime } from './relativeTime.js';
export { CONTROL_REQUEST_FOCUS_AGE_MS, CUE_PAGE_MS, TIMELINE_LIMIT } from './constants.js';
