#!/usr/bin/python3
"""The client device of the end-to-end test, run on the other host: finds the server by its
"serverCodeNoised" TXT entry with python-zeroconf, asks for a room over WebSocket, fetches a file
through the link with a Range request and reports playback. Prints one JSON line with what it
saw; keeps the connection open until the server closes it, then reports how it ended."""
import asyncio
import json
import sys
import threading
import urllib.parse
import urllib.request

import websockets
from zeroconf import IPVersion, ServiceBrowser, ServiceStateChange, Zeroconf

CODE_KEY = b"serverCodeNoised"
found = {}
event = threading.Event()


def on_change(zeroconf, service_type, name, state_change):
    if state_change is not ServiceStateChange.Added:
        return
    info = zeroconf.get_service_info(service_type, name, timeout=3000)
    if info and CODE_KEY in info.properties and info.properties[CODE_KEY].startswith(b"tavlin-"):
        found.update(name=name, address=info.properties[b"addresses"].decode(), port=info.port)
        event.set()


zc = Zeroconf(ip_version=IPVersion.V4Only)
ServiceBrowser(zc, "_http._tcp.local.", handlers=[on_change])
event.wait(15)
zc.close()
if not found:
    print(json.dumps({"error": "server not found"}), flush=True)
    sys.exit(1)


async def main():
    async with websockets.connect(f"ws://{found['address']}:{found['port']}/", ping_interval=None) as ws:
        await ws.send(json.dumps({"action": "createRoom", "data": {"room_name": "Living room"}}))
        while True:
            answer = json.loads(await asyncio.wait_for(ws.recv(), 20))
            if answer.get("action") == "createRoom":
                break
        room = answer["data"]
        first = room["video_files"][0]
        name = first["path"].rsplit("/", 1)[-1]
        request = urllib.request.Request(room["link_to_videos"] + urllib.parse.quote(name),
                                         headers={"Range": "bytes=100-1099"})
        with urllib.request.urlopen(request, timeout=10) as response:
            status, body = response.status, response.read()
        with open(first["path"], "rb") as f:  # the same file, seen through the shared test folder
            f.seek(100)
            expected = f.read(1000)
        await ws.send(json.dumps({"action": "controlVideoFile", "data": {"action": "play", "file": first}}))
        print(json.dumps({"found": found, "room": room, "rangeStatus": status, "rangeMatches": body == expected}),
              flush=True)
        # Stay until the server goes away.
        try:
            await asyncio.wait_for(ws.wait_closed(), 45)
        except asyncio.TimeoutError:
            pass
        print(json.dumps({"closed": ws.closed, "code": ws.close_code}), flush=True)


asyncio.run(main())
