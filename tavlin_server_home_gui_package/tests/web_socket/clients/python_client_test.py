"""Runs the python websockets client against the echo server, with and without compression."""
import asyncio
import http.client
import subprocess
import sys

import websockets

SERVER = sys.argv[1]


def start_server():
    proc = subprocess.Popen([SERVER], stdout=subprocess.PIPE, text=True)
    line = proc.stdout.readline().split()
    assert line[0] == "PORT", line
    return proc, int(line[1])


async def scenario(port, compression):
    uri = f"ws://127.0.0.1:{port}/any/path?x=1"
    async with websockets.connect(uri, compression=compression, max_size=None) as ws:
        negotiated = [type(e).__name__ for e in ws.extensions]
        assert (negotiated == ["PerMessageDeflate"]) == (compression == "deflate"), negotiated
        for text in ["hello", "héllo wörld – 日本語 🎬", "x" * 200_000, "{\"a\":" + "1," * 50000 + "1}"]:
            await ws.send(text)
            assert await ws.recv() == text
        # A message in several fragments.
        await ws.send(["part one, ", "part two, ", "ünïcode end"])
        assert await ws.recv() == "part one, part two, ünïcode end"
        await ws.send(bytes(range(256)) * 100)
        assert await ws.recv() == bytes(range(256)) * 100
        pong = await ws.ping(b"are you there")
        await asyncio.wait_for(pong, 5)
        # The server closes without a status code: the client reports 1005.
        await ws.send("please close")
        await asyncio.wait_for(ws.wait_closed(), 10)
        assert ws.close_code == 1005, ws.close_code

    # A client-initiated close is answered with the same code.
    async with websockets.connect(uri, compression=compression) as ws:
        await ws.close(code=4001, reason="bye")
        assert ws.close_code == 4001, ws.close_code


def plain_get(port):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    conn.request("GET", "/")
    response = conn.getresponse()
    assert response.status == 400, response.status
    conn.close()


def main():
    proc, port = start_server()
    try:
        for compression in (None, "deflate"):
            asyncio.run(scenario(port, compression))
            print(f"python websockets, compression={compression}: ok")
        plain_get(port)
        print("plain GET: 400 ok")
    finally:
        proc.terminate()
        proc.wait()


main()
