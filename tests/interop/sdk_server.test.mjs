// The SDK client scenarios against an application built on the SDK's own
// McpServer and StreamableHTTPServerTransport (stateless), once answering
// with JSON documents and once with event streams.
import { defineScenarios } from './scenarios.mjs';
import { startSdkApp } from './support.mjs';

for (const json of [true, false]) {
  defineScenarios({
    name: `SDK McpServer (${json ? 'JSON responses' : 'event streams'})`,
    serverName: 'sdk-app',
    start: (world, { extraTool = false, slow = false } = {}) =>
      startSdkApp(world, { json, extraTool, steps: slow ? 200 : 8 }),
    tools: ['echo', 'slow_count'],
    extraTool: 'extra_tool',
    quick: { name: 'echo', arguments: { text: 'hello' }, text: /^echo: hello$/ },
    slow: { name: 'slow_count', arguments: {} },
    progress: !json,
    callStarted: (app) => app.slowStarted,
    sawCancellation: (app) => app.slowAborted,
  });
}
