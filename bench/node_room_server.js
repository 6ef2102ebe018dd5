// Reference server for the room benchmark: a minimal node `ws` server that answers every
// createRoom request with the bytes in ANSWER_FILE.
'use strict';
const fs = require('fs');
const WebSocket = require('ws');

const answer = fs.readFileSync(process.argv[2], 'utf8');
const server = new WebSocket.Server({ host: '127.0.0.1', port: 0, perMessageDeflate: true }, () => {
  console.log(`PORT ${server.address().port}`);
});
server.on('connection', (ws) => {
  ws.on('message', (data, isBinary) => {
    if (isBinary) return;
    let message;
    try { message = JSON.parse(data.toString('utf8')); } catch { return; }
    if (message && message.action === 'createRoom') ws.send(answer);
  });
});
