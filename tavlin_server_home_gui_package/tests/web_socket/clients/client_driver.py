"""A python-websockets client driven by JSON lines on standard input, for tests that run the
server in their own process. Commands:
  {"op":"connect","id":"a","url":"ws://..."}          -> {"event":"open","id":"a"}
  {"op":"send","id":"a","text":"..."}                 (or "hex" for a binary message)
  {"op":"close","id":"a","code":1000}
Received messages and closings are reported as {"event":"message"|"closed",...}."""
import asyncio
import json
import sys

import websockets

clients = {}


def emit(event):
    sys.stdout.write(json.dumps(event, ensure_ascii=False) + "\n")
    sys.stdout.flush()


async def pump(cid, ws):
    try:
        async for message in ws:
            if isinstance(message, bytes):
                emit({"event": "message", "id": cid, "hex": message.hex()})
            else:
                emit({"event": "message", "id": cid, "text": message})
    except websockets.ConnectionClosed:
        pass
    emit({"event": "closed", "id": cid, "code": ws.close_code})


async def run(command):
    cid = command.get("id")
    op = command["op"]
    if op == "connect":
        ws = await websockets.connect(command["url"], compression=command.get("compression", "deflate"),
                                      max_size=None, ping_interval=None)
        clients[cid] = ws
        emit({"event": "open", "id": cid})
        asyncio.ensure_future(pump(cid, ws))
    elif op == "send":
        if "hex" in command:
            await clients[cid].send(bytes.fromhex(command["hex"]))
        else:
            await clients[cid].send(command["text"])
    elif op == "close":
        await clients[cid].close(code=command.get("code", 1000))


async def main():
    loop = asyncio.get_running_loop()
    reader = asyncio.StreamReader()
    await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
    while True:
        line = await reader.readline()
        if not line:
            break
        try:
            await run(json.loads(line))
        except Exception as error:  # reported to the test, which decides
            emit({"event": "error", "text": repr(error)})
    for ws in clients.values():
        await ws.close()


asyncio.run(main())
