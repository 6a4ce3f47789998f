// The SDK client scenarios against the project's stand-in application, and
// each of its reply forms and framings (with paged tool lists) through the
// bridge.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { defineScenarios } from './scenarios.mjs';
import { connectClient, eventually, isLateProgressComplaint, makeWorld, startStandin, wireTrace } from './support.mjs';

defineScenarios({
  name: 'vantelo-standin',
  serverName: 'vantelo-standin',
  start: (world, { extraTool = false, slow = false } = {}) =>
    startStandin(world, { extraTool, filterMs: slow ? 20_000 : 1_000 }),
  tools: ['create_canvas', 'draw_shape', 'apply_filter', 'export_png'],
  extraTool: 'flip_canvas',
  quick: { name: 'create_canvas', arguments: { width: 8, height: 8 }, text: /^Created canvas-\d+/ },
  slow: { name: 'apply_filter', arguments: { filter: 'invert' } },
  progress: true,
  callStarted: (app) => eventually(10_000, 'apply_filter starts', async () =>
    (await app.log()).includes('tools/call apply_filter')),
  sawCancellation: (app) => eventually(10_000, 'the stand-in stops apply_filter', async () =>
    (await app.log()).includes('cancelled: the connection closed')),
});

describe('SDK client → mcp-bridge → vantelo-standin, every reply form', () => {
  const forms = ['json', 'array', 'stream'].flatMap((reply) =>
    ['length', 'chunked', 'close'].map((framing) => ({ reply, framing })));
  for (const { reply, framing } of forms) {
    test(`${reply} replies framed by ${framing}`, async () => {
      const world = await makeWorld();
      const app = await startStandin(world, {
        filterMs: 400,
        env: { VANTELO_STANDIN_REPLY: reply, VANTELO_STANDIN_FRAMING: framing, VANTELO_STANDIN_PAGE_SIZE: '3' },
      });
      let session;
      try {
        session = await connectClient(world);
        const { client } = session;
        const first = await client.listTools();
        assert.deepEqual(first.tools.map((t) => t.name), ['create_canvas', 'draw_shape', 'apply_filter']);
        const rest = await client.listTools({ cursor: first.nextCursor });
        assert.deepEqual(rest.tools.map((t) => t.name), ['export_png']);
        assert.equal(rest.nextCursor, undefined);

        await client.callTool({ name: 'create_canvas', arguments: { width: 4, height: 4 } });
        const progress = [];
        const filtered = await client.callTool({ name: 'apply_filter', arguments: { filter: 'blur' } }, undefined, {
          onprogress: (update) => progress.push(update.progress),
        });
        assert.match(filtered.content[0].text, /^Applied blur/);
        // One JSON document holds only the reply; arrays and streams carry
        // the progress notifications before it.
        const wire = wireTrace(session, 'apply_filter');
        assert.deepEqual(wire, { progress: reply === 'json' ? [] : [1, 2], replied: true });
        assert.deepEqual(progress, wire.progress.slice(0, progress.length));

        const image = await client.callTool({ name: 'export_png', arguments: {} });
        const png = Buffer.from(image.content[1].data, 'base64');
        assert.equal(png.subarray(0, 8).toString('latin1'), '\x89PNG\r\n\x1a\n');
        assert.deepEqual(session.errors.filter((error) => !isLateProgressComplaint(error)), []);
      } finally {
        await session?.client.close();
        await app.stop();
        await world.cleanup();
      }
    });
  }
});
