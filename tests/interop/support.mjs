// Shared pieces of the interoperation tests: the programs under test, ports,
// tokens and profile directories, the two kinds of application behind the
// bridge (the project's stand-in, and an application built on the official
// MCP TypeScript SDK's McpServer with its streamable HTTP transport), and an
// SDK Client that starts mcp-bridge over stdio.
import { spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { once, EventEmitter } from 'node:events';
import { mkdtemp, readFile, rm, lstat } from 'node:fs/promises';
import { createServer } from 'node:http';
import { createServer as createNetServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport, getDefaultEnvironment } from '@modelcontextprotocol/sdk/client/stdio.js';
import { McpServer } from '@modelcontextprotocol/sdk/server/mcp.js';
import { StreamableHTTPServerTransport } from '@modelcontextprotocol/sdk/server/streamableHttp.js';
import { z } from 'zod';

function requiredPath(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} must name the program to test (scripts/test sets it)`);
  return value;
}

export const bridgeBinary = () => requiredPath('MCP_BRIDGE_BINARY');
export const standinBinary = () => requiredPath('STANDIN_BINARY');

export async function freePort() {
  const server = createNetServer();
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const { port } = server.address();
  server.close();
  await once(server, 'close');
  return port;
}

// Resolves `promise`, or rejects with `what` after `ms` milliseconds.
export async function within(ms, what, promise) {
  const timeout = new AbortController();
  try {
    return await Promise.race([
      promise,
      sleep(ms, undefined, { signal: timeout.signal }).then(() => {
        throw new Error(`timed out after ${ms} ms: ${what}`);
      }),
    ]);
  } finally {
    timeout.abort();
  }
}

// Waits, looking every 50 ms, until `check()` is true; fails after `ms`.
export async function eventually(ms, what, check) {
  const deadline = Date.now() + ms;
  while (!(await check())) {
    if (Date.now() > deadline) throw new Error(`timed out after ${ms} ms: ${what}`);
    await sleep(50);
  }
}

// One test's world: a port, a token and a profile directory.
export async function makeWorld() {
  const dir = await mkdtemp(join(tmpdir(), 'mcp-bridge-interop-'));
  return {
    port: await freePort(),
    token: `Bearer ${randomBytes(32).toString('hex')}`,
    dir,
    profile: dir,
    async cleanup() {
      await rm(dir, { recursive: true, force: true });
    },
  };
}

// The project's stand-in application, started directly (not by the bridge).
export async function startStandin(world, { extraTool = false, filterMs = 1000, env = {} } = {}) {
  const logPath = join(world.dir, 'standin.log');
  const child = spawn(standinBinary(), [], {
    env: {
      PATH: process.env.PATH ?? '/usr/bin:/bin',
      VANTELO_MCP_ENDPOINT: `http://127.0.0.1:${world.port}/mcp`,
      VANTELO_MCP_AUTHORIZATION: world.token,
      VANTELO_MCP_PROFILE_DIR: world.profile,
      VANTELO_STANDIN_FILTER_MS: String(filterMs),
      VANTELO_STANDIN_EXTRA_TOOL: extraTool ? '1' : '0',
      VANTELO_STANDIN_LOG: logPath,
      ...env,
    },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  let output = '';
  child.stdout.setEncoding('utf8');
  await within(10_000, 'the stand-in starts listening', new Promise((resolve, reject) => {
    child.stdout.on('data', (text) => {
      output += text;
      if (output.includes('listening on 127.0.0.1:')) resolve();
    });
    child.on('exit', (code) => reject(new Error(`the stand-in exited with status ${code}`)));
  }));
  const exited = once(child, 'exit');
  return {
    async log() {
      return readFile(logPath, 'utf8').catch(() => '');
    },
    async running() {
      return lstat(join(world.profile, 'SingletonLock')).then(() => true, () => false);
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      await within(10_000, 'the stand-in stops', exited);
    },
  };
}

// An application built on the SDK: McpServer behind StreamableHTTPServerTransport
// in stateless mode (a fresh server and transport per request), behind a
// Bearer check, answering with JSON documents or with event streams.
export async function startSdkApp(world, { json, extraTool = false, stepMs = 100, steps = 8 } = {}) {
  const events = new EventEmitter();

  function makeServer() {
    const server = new McpServer({ name: 'sdk-app', version: '1.0.0' });
    server.registerTool('echo', {
      description: 'Returns its text',
      inputSchema: { text: z.string() },
    }, async ({ text }) => ({ content: [{ type: 'text', text: `echo: ${text}` }] }));
    server.registerTool('slow_count', {
      description: 'Counts slowly, reporting progress',
      inputSchema: {},
    }, async (_args, extra) => {
      events.emit('slow-started');
      const token = extra._meta?.progressToken;
      for (let step = 1; step <= steps; step++) {
        try {
          await sleep(stepMs, undefined, { signal: extra.signal });
        } catch {
          events.emit('slow-aborted');
          throw new Error('aborted');
        }
        if (token !== undefined) {
          await extra.sendNotification({
            method: 'notifications/progress',
            params: { progressToken: token, progress: step, total: steps },
          });
        }
      }
      return { content: [{ type: 'text', text: `counted to ${steps}` }] };
    });
    if (extraTool) {
      server.registerTool('extra_tool', { description: 'Only in the second version', inputSchema: {} },
        async () => ({ content: [{ type: 'text', text: 'extra' }] }));
    }
    return server;
  }

  const http = createServer(async (req, res) => {
    if (req.headers.authorization !== world.token) {
      res.writeHead(401).end();
      return;
    }
    let body = '';
    req.setEncoding('utf8');
    for await (const chunk of req) body += chunk;
    let parsed;
    try {
      parsed = JSON.parse(body);
    } catch {
      parsed = undefined; // the transport answers "Parse error"
    }
    const server = makeServer();
    const transport = new StreamableHTTPServerTransport({ sessionIdGenerator: undefined, enableJsonResponse: json });
    // The connection's end (the reply sent, or the bridge gone) closes the
    // server, which aborts a handler still running.
    res.on('close', () => {
      transport.close();
      server.close();
    });
    try {
      await server.connect(transport);
      await transport.handleRequest(req, res, parsed);
    } catch (error) {
      events.emit('error-seen', error);
      if (!res.headersSent) res.writeHead(500).end();
    }
  });
  http.listen(world.port, '127.0.0.1');
  await once(http, 'listening');
  return {
    events,
    // Settled when the slow tool first starts, and when it is first aborted.
    slowStarted: once(events, 'slow-started'),
    slowAborted: once(events, 'slow-aborted'),
    async running() {
      return http.listening;
    },
    async stop() {
      http.closeAllConnections();
      http.close();
      await once(http, 'close');
    },
  };
}

// What went over the wire for the last call of tool `name`: the progress
// values the bridge passed on for it before its reply, and whether the reply
// came (after all of them).
export function wireTrace({ sent, received }, name) {
  const request = sent.findLast((m) => m.method === 'tools/call' && m.params?.name === name);
  const token = request?.params?._meta?.progressToken;
  const progress = [];
  for (const message of received) {
    if (message.method === 'notifications/progress' && message.params.progressToken === token) {
      progress.push(message.params.progress);
    } else if (!message.method && message.id === request.id) {
      return { progress, replied: true };
    }
  }
  return { progress, replied: false };
}

// The client's own complaint when a progress notification is read in the
// same piece of input as the reply that ends its request: the SDK runs
// notification handlers a tick later than reply handlers, so it finds the
// request gone. The bridge wrote both, in order.
export const isLateProgressComplaint = (error) =>
  /Received a progress notification for an unknown token/.test(String(error?.message));

// An SDK Client that starts mcp-bridge and speaks to it over stdio. Every
// message the client sends and receives is recorded.
export async function connectClient(world) {
  const transport = new StdioClientTransport({
    command: bridgeBinary(),
    env: {
      ...getDefaultEnvironment(),
      VANTELO_MCP_ENDPOINT: `http://127.0.0.1:${world.port}/mcp`,
      VANTELO_MCP_AUTHORIZATION: world.token,
      VANTELO_MCP_PROFILE_DIR: world.profile,
      VANTELO_MCP_LAUNCH_TIMEOUT: '20',
    },
    stderr: 'inherit',
  });
  const sent = [];
  const received = [];
  const errors = [];
  // Taps set before connect() stay in the chain the client builds.
  const send = transport.send.bind(transport);
  transport.send = (message) => {
    sent.push(message);
    return send(message);
  };
  transport.onmessage = (message) => received.push(message);
  const client = new Client({ name: 'interop-test', version: '1.0.0' });
  client.onerror = (error) => errors.push(error);
  await within(20_000, 'the client connects through the bridge', client.connect(transport));
  return { client, transport, sent, received, errors };
}
