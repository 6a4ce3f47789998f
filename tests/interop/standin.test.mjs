// The SDK client scenarios against the project's stand-in application.
import { defineScenarios } from './scenarios.mjs';
import { eventually, startStandin } from './support.mjs';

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
