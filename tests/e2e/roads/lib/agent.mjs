// The local agent server in the road's own process, on the port the build's Misskey origin names.
import { pathToFileURL } from 'node:url';
import { join } from 'node:path';
import { SOURCE_ROOT } from './paths.mjs';

export const AGENT_PORT = 39117;
export const AGENT_TOKEN = 'e2e-road-token-0123456789';

export async function startAgentServer() {
  const { createAgentServer } = await import(pathToFileURL(join(SOURCE_ROOT, 'tools/agent-server/server.js')).href);
  const server = createAgentServer({ token: AGENT_TOKEN });
  await server.listen(AGENT_PORT);
  return server;
}
