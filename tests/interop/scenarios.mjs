// The client scenarios, run through the bridge against each kind of
// application: the handshake, listing and calling tools, progress during a
// long call, cancelling a call, ping, and the "notifications/tools/list_changed"
// announcement after a tool list served from the bridge's cache.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { ToolListChangedNotificationSchema } from '@modelcontextprotocol/sdk/types.js';

import { connectClient, isLateProgressComplaint, makeWorld, within, wireTrace } from './support.mjs';

// `kind` describes one application:
//   name, start(world, {extraTool, slow}) -> app, serverName,
//   tools, extraTool, quick {name, arguments, text}, slow {name, arguments},
//   progress (whether its replies can carry progress notifications),
//   sawCancellation(app) -> Promise resolved once the app saw the call end.
export function defineScenarios(kind) {
  describe(`SDK client → mcp-bridge → ${kind.name}`, () => {
    async function withSession(options, body) {
      const world = await makeWorld();
      const app = await kind.start(world, options);
      let session;
      try {
        session = await connectClient(world);
        await body({ world, app, ...session });
      } finally {
        await session?.client.close();
        await app.stop();
        await world.cleanup();
      }
    }

    test('handshake, tool listing, a tool call and ping pass through', async () => {
      await withSession({}, async ({ client, errors }) => {
        assert.equal(client.getServerVersion()?.name, kind.serverName);
        assert.ok(client.getServerCapabilities()?.tools, 'the application offers tools');
        const { tools } = await client.listTools();
        assert.deepEqual(tools.map((tool) => tool.name), kind.tools);
        const result = await client.callTool({ name: kind.quick.name, arguments: kind.quick.arguments });
        assert.equal(result.isError, undefined);
        assert.match(result.content[0].text, kind.quick.text);
        assert.deepEqual(await client.ping(), {});
        assert.deepEqual(errors, []);
      });
    });

    test('progress notifications reach the client during a long call', async () => {
      await withSession({}, async (session) => {
        const { client } = session;
        await client.callTool({ name: kind.quick.name, arguments: kind.quick.arguments });
        const progress = [];
        const result = await client.callTool({ name: kind.slow.name, arguments: kind.slow.arguments }, undefined, {
          onprogress: (update) => progress.push(update.progress),
        });
        assert.equal(result.isError, undefined);
        const wire = wireTrace(session, kind.slow.name);
        assert.equal(wire.replied, true);
        if (kind.progress) {
          // Every step, in order, before the reply; the client's handler sees
          // them as they come (perhaps not the last, see isLateProgressComplaint).
          assert.deepEqual(wire.progress, wire.progress.map((_, i) => i + 1));
          assert.ok(wire.progress.length >= 5, `${wire.progress.length} progress notifications`);
          assert.ok(progress.length >= wire.progress.length - 1);
          assert.deepEqual(progress, wire.progress.slice(0, progress.length));
        } else {
          // A JSON reply holds one message: the SDK server drops the progress.
          assert.deepEqual(wire.progress, []);
        }
        assert.deepEqual(session.errors.filter((error) => !isLateProgressComplaint(error)), []);
      });
    });

    test('an aborted call ends its connection to the application and gets no result', async () => {
      await withSession({ slow: true }, async ({ app, client, sent, received, errors }) => {
        await client.callTool({ name: kind.quick.name, arguments: kind.quick.arguments });
        const abort = new AbortController();
        const started = kind.callStarted(app);
        const call = client.callTool({ name: kind.slow.name, arguments: kind.slow.arguments }, undefined, {
          signal: abort.signal,
          onprogress: () => {},
        });
        await within(10_000, 'the slow call starts in the application', started);
        abort.abort('the user pressed Stop');
        await assert.rejects(call);
        await within(10_000, 'the application sees the call end', kind.sawCancellation(app));
        assert.deepEqual(await client.ping(), {});

        const request = sent.find((m) => m.method === 'tools/call' && m.params.name === kind.slow.name);
        const cancel = sent.find((m) => m.method === 'notifications/cancelled');
        assert.equal(cancel?.params.requestId, request.id);
        assert.equal(received.filter((m) => m.id === request.id && !m.method).length, 0,
          'no reply for the cancelled call');
        assert.deepEqual(errors, []);
      });
    });

    test('a list served from the cache is re-read after the next call and the change announced', async () => {
      const world = await makeWorld();
      let app = await kind.start(world, {});
      let session;
      try {
        session = await connectClient(world);
        const { client } = session;
        assert.deepEqual((await client.listTools()).tools.map((t) => t.name), kind.tools);

        await app.stop();
        const cached = await within(5_000, 'the cached tool list', client.listTools());
        assert.deepEqual(cached.tools.map((t) => t.name), kind.tools);
        assert.equal(await app.running(), false, 'the bridge did not start the application');

        app = await kind.start(world, { extraTool: true });
        let announced;
        const changed = new Promise((resolve) => { announced = resolve; });
        client.setNotificationHandler(ToolListChangedNotificationSchema, () => announced());
        const result = await client.callTool({ name: kind.quick.name, arguments: kind.quick.arguments });
        assert.equal(result.isError, undefined);
        await within(10_000, 'notifications/tools/list_changed', changed);
        const fresh = await client.listTools();
        assert.deepEqual(fresh.tools.map((t) => t.name), [...kind.tools, kind.extraTool]);
        assert.deepEqual(session.errors, []);
      } finally {
        await session?.client.close();
        await app.stop();
        await world.cleanup();
      }
    });
  });
}
