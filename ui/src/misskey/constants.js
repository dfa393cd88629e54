// Plain data shared with the local agent server (tools/agent-server), so no build-time lookups here.

/** The local agent server's ids of this pet's character and of its dialogue style. */
export const LOCAL_CHARACTER_ID = 'a1nuvelpetchar01';
export const LOCAL_DIALOGUE_STYLE_ID = 'a1nuvelstyle0001';
export const MAX_UPLOAD_BYTES = 20971520;

export const RETRYABLE_PATHS = Object.freeze([
  '/i',
  '/agents/sessions/list-mine',
  '/agents/sessions/show',
  '/agents/characters/show',
  '/agents/messages/timeline',
  '/agents/styles/list-usable',
  '/emojis',
]);

export const ERROR_TEXTS = Object.freeze({
  AGENT_INSUFFICIENT_CREDIT: 'Agent 余额不足，充值后才能继续聊。',
  AGENT_VISION_INSUFFICIENT_CREDIT: '看图功能的余额不足。',
  AGENT_REPLY_PENDING: '上一条回复还在生成，稍等片刻再发。',
  AGENT_CLIENT_REQUEST_ID_REUSED: '请求标识冲突，请重试。',
  NO_SUCH_SESSION: '会话不存在或已不属于当前账号，请重新选择会话。',
  AGENT_MESSAGE_EMPTY: '消息不能为空。',
  AGENTS_LLM_FAILED: 'Nuvel 暂时没能生成回复，请稍后重试。',
  AGENTS_MODEL_NOT_CONFIGURED: '当前没有可用的对话模型。',
  NO_FREE_SPACE: 'Misskey 网盘空间不足，图片没能上传。',
  FILE_TOO_BIG: '图片超过服务器允许的大小。',
  UNALLOWED_FILE_TYPE: '服务器不接受这种文件类型。',
  INAPPROPRIATE: '图片被判定为可能含不当内容，未能上传。',
  // Misskey's own refusals that no new sign-in or retry would change by itself.
  PERMISSION_DENIED: '当前授权没有聊天或网盘的权限，请重新授权。',
  ROLE_PERMISSION_DENIED: '你的账号所在的角色不能使用这项功能。',
  YOUR_ACCOUNT_SUSPENDED: '这个 Misskey 账号已被冻结，无法继续使用。',
  YOUR_ACCOUNT_MOVED: '这个 Misskey 账号已迁移到新账号，请用新账号重新授权。',
  MAX_FILE_SIZE_EXCEEDED: '图片超过服务器允许的大小。',
  INVALID_FILE_NAME: '服务器不接受这个文件名。',
  INTERNAL_ERROR: '服务器出错了，请稍后重试。',
});
