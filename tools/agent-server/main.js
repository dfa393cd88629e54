#!/usr/bin/env node
// Starts the local agent server. Settings (environment):
//   NUVEL_AGENT_PORT           port on 127.0.0.1 (default 39117, 0 = a free port)
//   NUVEL_AGENT_TOKEN          the test account's access token (random when unset; printed at start)
//   NUVEL_AGENT_ORIGINS        extra CORS origins, comma-separated
//   NUVEL_AGENT_MIAUTH_AUTO=1  approve MiAuth sign-ins without showing the page
import { createAgentServer } from './server.js';

const env = process.env;
const server = createAgentServer({
  token: env.NUVEL_AGENT_TOKEN,
  allowedOrigins: (env.NUVEL_AGENT_ORIGINS ?? '')
    .split(',')
    .map((s) => s.trim())
    .filter(Boolean),
  autoApprove: env.NUVEL_AGENT_MIAUTH_AUTO === '1',
});
const port = env.NUVEL_AGENT_PORT === undefined ? 39117 : Number(env.NUVEL_AGENT_PORT);
if (!Number.isInteger(port) || port < 0 || port > 65535) {
  console.error('[agent-server] NUVEL_AGENT_PORT must be a port number');
  process.exit(2);
}
let url;
try {
  url = await server.listen(port);
} catch (error) {
  // Usually another instance already serves this port; that one will do.
  console.error(`[agent-server] cannot listen on 127.0.0.1:${port}: ${error.message}`);
  process.exit(1);
}
console.log(`[agent-server] listening on ${url}`);
// The token to paste into the chat window's "使用已有 token" field.
console.log(`[agent-server] test account token: ${server.token}`);
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => server.close().then(() => process.exit(0)));
}
