// Runs the node `ws` client against the echo server, with and without permessage-deflate.
'use strict';
const { spawn } = require('child_process');
const http = require('http');
const readline = require('readline');
const assert = require('assert');
const WebSocket = require('ws');

const server = spawn(process.argv[2], [], { stdio: ['ignore', 'pipe', 'inherit'] });
const lines = readline.createInterface({ input: server.stdout });

function open(port, perMessageDeflate) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(`ws://127.0.0.1:${port}/room`, { perMessageDeflate });
    const inbox = [];
    const waiting = [];
    ws.on('message', (data, isBinary) => {
      const item = isBinary ? Buffer.from(data) : data.toString('utf8');
      if (waiting.length) waiting.shift()(item); else inbox.push(item);
    });
    ws.next = () => new Promise((res) => (inbox.length ? res(inbox.shift()) : waiting.push(res)));
    ws.closed = new Promise((res) => ws.on('close', (code) => res(code)));
    ws.on('open', () => resolve(ws));
    ws.on('error', reject);
  });
}

async function scenario(port, deflate) {
  const ws = await open(port, deflate);
  assert.strictEqual(ws.extensions.includes('permessage-deflate'), deflate, ws.extensions);
  for (const text of ['hello', 'héllo wörld – 日本語 🎬', 'y'.repeat(300000)]) {
    ws.send(text);
    assert.strictEqual(await ws.next(), text);
  }
  // Fragmented: two frames of one message.
  ws.send('first half, ', { fin: false });
  ws.send('second half ✓', { fin: true });
  assert.strictEqual(await ws.next(), 'first half, second half ✓');
  const binary = Buffer.alloc(70000, 7);
  ws.send(binary);
  assert.ok(binary.equals(await ws.next()));
  ws.send('please close');
  assert.strictEqual(await ws.closed, 1005);

  const second = await open(port, deflate);
  second.close(1000);
  assert.strictEqual(await second.closed, 1000);
}

function plainGet(port) {
  return new Promise((resolve, reject) => {
    http.get({ host: '127.0.0.1', port, path: '/' }, (res) => {
      assert.strictEqual(res.statusCode, 400);
      res.resume();
      res.on('end', resolve);
    }).on('error', reject);
  });
}

lines.once('line', async (line) => {
  const port = Number(line.split(' ')[1]);
  try {
    for (const deflate of [false, true]) {
      await scenario(port, deflate);
      console.log(`node ws, permessage-deflate=${deflate}: ok`);
    }
    await plainGet(port);
    console.log('plain GET: 400 ok');
    server.kill();
    process.exit(0);
  } catch (error) {
    console.error(error);
    server.kill();
    process.exit(1);
  }
});
