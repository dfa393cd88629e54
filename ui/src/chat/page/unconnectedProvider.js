const TEXT_NOT_CONNECTED = '请先连接 Misskey。';

// The reply provider before any chat session is entered.
export const unconnectedProvider = {
  async *reply() {
    throw new Error(TEXT_NOT_CONNECTED);
  },
};
