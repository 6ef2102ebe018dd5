// Load client for the room benchmark: opens SESSIONS connections to a server, then every session
// asks for its room REQUESTS times in a row. Prints one JSON line with the figures.
'use strict';
const fs = require('fs');
const WebSocket = require('ws');

const [port, pid, sessions, requests] = process.argv.slice(2).map(Number);

function rssKb(processId) {
  const status = fs.readFileSync(`/proc/${processId}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+)/.exec(status)[1]);
}

function open() {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(`ws://127.0.0.1:${port}/`, { perMessageDeflate: true });
    ws.on('open', () => resolve(ws));
    ws.on('error', reject);
  });
}

function askRooms(ws, count) {
  return new Promise((resolve, reject) => {
    let answered = 0;
    ws.on('message', (data) => {
      const text = data.toString('utf8');
      if (!text.startsWith('{"action":"createRoom"')) return; // heartbeats
      answered += 1;
      if (answered === count) resolve(); else ws.send('{"action":"createRoom","data":{"room_name":"bench"}}');
    });
    ws.on('close', () => reject(new Error('closed early')));
    ws.send('{"action":"createRoom","data":{"room_name":"bench"}}');
  });
}

(async () => {
  const before = rssKb(pid);
  const clients = [];
  for (let i = 0; i < sessions; i += 1) clients.push(await open());
  await new Promise((r) => setTimeout(r, 500));
  const held = rssKb(pid);
  const start = process.hrtime.bigint();
  await Promise.all(clients.map((ws) => askRooms(ws, requests)));
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  const after = rssKb(pid);
  const open_ = clients.filter((ws) => ws.readyState === WebSocket.OPEN).length;
  console.log(JSON.stringify({
    sessions: open_,
    answersPerSecond: Math.round((sessions * requests) / seconds),
    kbPerSessionHeld: +((held - before) / sessions).toFixed(1),
    kbPerSessionAfterRooms: +((after - before) / sessions).toFixed(1),
  }));
  clients.forEach((ws) => ws.terminate());
  process.exit(0);
})().catch((e) => { console.error(e); process.exit(1); });
