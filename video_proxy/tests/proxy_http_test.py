#!/usr/bin/python3
"""The video proxy as a separate process on loopback, against real clients: curl, ffprobe, raw
sockets. Usage: proxy_http_test.py PROXY_EXECUTABLE. Prints 'N passed, M failed'."""
import hashlib
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

PROXY = sys.argv[1]
passed = failed = 0


def check(name, condition):
    global passed, failed
    print(("PASS " if condition else "FAIL ") + name, flush=True)
    if condition:
        passed += 1
    else:
        failed += 1


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def curl(*args):
    return subprocess.run(["curl", "-s", "--max-time", "20", *args], capture_output=True)


work = tempfile.mkdtemp(prefix="proxy-test-")
folder = os.path.join(work, "My Films")
os.makedirs(os.path.join(folder, "sub"))
os.makedirs(os.path.join(folder, "Trips.mp4"))
secret = os.path.join(work, "secret.txt")
with open(secret, "w") as f:
    f.write("outside the folder")
names = ["Holiday 2024.mp4", "Ünïcode – Café.mkv", "plain.webm", "notes.bin"]
contents = {}
for i, name in enumerate(names):
    data = os.urandom(300_000 + i)
    contents[name] = data
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
with open(os.path.join(folder, "sub", "inner.mp4"), "wb") as f:
    f.write(b"inner")
os.symlink(secret, os.path.join(folder, "escape.mp4"))
os.symlink(os.path.join(folder, "plain.webm"), os.path.join(folder, "alias.webm"))

port = free_port()
prefix = "/6f1c2d4e-0000-4000-8000-1234567890ab/video/"
proxy = subprocess.Popen([PROXY, f"-port={port}", f"-videoPath={folder}\\", f"-videoLocation={prefix}"],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
start_line = proxy.stdout.readline()
check("start line on standard output", "serving" in start_line and str(port) in start_line)
base = f"http://127.0.0.1:{port}{prefix}"


def url(name):
    return base + urllib.parse.quote(name)


# Whole files, names with spaces and non-ASCII letters.
for name in names:
    r = curl(url(name))
    check(f"GET {name!r} gives the exact bytes", r.stdout == contents[name])

headers = curl("-I", url("Holiday 2024.mp4")).stdout.decode()
check("HEAD: type, length, ranges, ETag, Last-Modified",
      "200" in headers.splitlines()[0] and "Content-Type: video/mp4" in headers
      and "Content-Length: 300000" in headers and "Accept-Ranges: bytes" in headers
      and 'ETag: "' in headers and "Last-Modified: " in headers)
check("HEAD has no body", curl("-I", url("Holiday 2024.mp4")).stdout.endswith(b"\r\n\r\n"))
check("other extensions are octet-stream", "application/octet-stream" in curl("-I", url("notes.bin")).stdout.decode())
etag = [l.split(": ", 1)[1] for l in headers.splitlines() if l.startswith("ETag: ")][0]
modified = [l.split(": ", 1)[1] for l in headers.splitlines() if l.startswith("Last-Modified: ")][0]

data = contents["Holiday 2024.mp4"]
for asked, expected in [("0-99", data[0:100]), ("1000-", data[1000:]), ("-500", data[-500:]),
                       ("299990-400000", data[299990:])]:
    r = curl("-D", "-", "-H", f"Range: bytes={asked}", url("Holiday 2024.mp4"))
    head, _, body = r.stdout.partition(b"\r\n\r\n")
    check(f"Range {asked}: 206 with the right bytes and Content-Range",
          b"206 Partial Content" in head and body == expected and b"Content-Range: bytes " in head)
r = curl("-D", "-", "-H", "Range: bytes=300000-", url("Holiday 2024.mp4"))
check("unsatisfiable range: 416 with bytes */size", b"416" in r.stdout and b"Content-Range: bytes */300000" in r.stdout)
r = curl("-D", "-", "-H", "Range: bytes=0-9,20-29", url("Holiday 2024.mp4"))
check("several ranges: the whole file (200)", b"200 OK" in r.stdout and r.stdout.endswith(data))
for value, partial in [(etag, True), (modified, True), ('"other"', False)]:
    r = curl("-D", "-", "-H", "Range: bytes=0-9", "-H", f"If-Range: {value}", url("Holiday 2024.mp4"))
    check(f"If-Range {value[:12]}… {'keeps' if partial else 'drops'} the range",
          (b"206" in r.stdout.split(b"\r\n")[0]) == partial)

# Errors where they belong, no listing.
for method in ["POST", "PUT", "DELETE"]:
    r = curl("-o", "/dev/null", "-w", "%{http_code}", "-X", method, url("plain.webm"))
    check(f"{method} gets 405", r.stdout == b"405")
for path, code in [(prefix, "404"), (prefix + "missing.mp4", "404"), ("/other/video/plain.webm", "404"),
                   (prefix + "Trips.mp4", "404"), (prefix + "sub", "404")]:
    r = curl("-o", "/dev/null", "-w", "%{http_code}", f"http://127.0.0.1:{port}{path}")
    check(f"{path} gets {code}", r.stdout.decode() == code)
check("links inside the folder are served", curl(url("alias.webm")).stdout == contents["plain.webm"])

# Escapes: nothing from outside the folder, whatever the path says.
escapes = ["../secret.txt", "..%2fsecret.txt", "..%2Fsecret.txt", "%2e%2e%2fsecret.txt", "..%5csecret.txt",
           "escape.mp4", "sub/inner.mp4", "sub%2finner.mp4", "%2fetc%2fpasswd", "plain.webm%00.txt",
           "./plain.webm", "%2e%2e/%2e%2e/%2e%2e/etc/passwd", "..\\secret.txt"]
for e in escapes:
    r = curl("--path-as-is", "-o", "-", "-w", "\n%{http_code}", base + e)
    body, _, code = r.stdout.rpartition(b"\n")
    check(f"escape {e!r} gives nothing of outside ({code.decode()})",
          code in (b"400", b"404") and b"outside the folder" not in body and b"root:" not in body)
raw = socket.create_connection(("127.0.0.1", port))
raw.sendall(f"GET http://127.0.0.1:{port}{prefix}../secret.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n".encode())
reply = b""
while chunk := raw.recv(65536):
    reply += chunk
raw.close()
check("absolute-form request gets no file", b"outside the folder" not in reply and b" 200 " not in reply.split(b"\r\n")[0])

# Keep-alive and pipelining: two requests in one write, two answers in order.
s = socket.create_connection(("127.0.0.1", port))
p = urllib.parse.quote(prefix + "plain.webm")
s.sendall((f"GET {p} HTTP/1.1\r\nHost: x\r\nRange: bytes=0-3\r\n\r\n" * 2).encode())
reply = b""
s.settimeout(5)
while reply.count(b"206 Partial Content") < 2 or not reply.endswith(contents["plain.webm"][:4]):
    chunk = s.recv(65536)
    if not chunk:
        break
    reply += chunk
s.close()
check("pipelined requests on one connection", reply.count(b"206 Partial Content") == 2)

# ffprobe seeks in an mp4 whose index sits at the end.
if shutil.which("ffmpeg") and shutil.which("ffprobe"):
    clip = os.path.join(folder, "index at end.mp4")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=duration=3:size=320x240:rate=10",
                    "-c:v", "mpeg4", clip], check=True)
    with open(clip, "rb") as f:
        content = f.read()
    check("generated mp4 has its index at the end", content.find(b"moov") > content.find(b"mdat"))
    r = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                        url("index at end.mp4")], capture_output=True, text=True, timeout=60)
    check(f"ffprobe reads the duration over HTTP ({r.stdout.strip()})",
          r.returncode == 0 and abs(float(r.stdout.strip() or 0) - 3.0) < 0.2)
else:
    check("ffmpeg and ffprobe installed", False)

# A crowd of idle connections does not stop a real download, and is closed after the time-out.
idle = []
for _ in range(200):
    c = socket.create_connection(("127.0.0.1", port))
    c.sendall(b"GET ")  # never finishes its request
    idle.append(c)
big = os.path.join(folder, "big.mp4")
with open(big, "wb") as f:
    f.write(os.urandom(64 * 1024 * 1024))
with open(big, "rb") as f:
    digest = hashlib.sha256(f.read()).hexdigest()
r = subprocess.run(["curl", "-s", "--max-time", "60", url("big.mp4")], capture_output=True)
check("a 64 MiB download completes beside 200 idle connections", hashlib.sha256(r.stdout).hexdigest() == digest)
deadline = time.time() + 40
closed = 0
for c in idle:
    c.settimeout(max(0.1, deadline - time.time()))
    try:
        if c.recv(1) == b"":
            closed += 1
    except (socket.timeout, ConnectionResetError):
        closed += isinstance(sys.exc_info()[1], ConnectionResetError)
    c.close()
check(f"idle connections closed after the time-out ({closed}/200)", closed == 200)

proxy.kill()
proxy.wait()
errors = proxy.stderr.read()
check("no per-request lines on standard error", errors.count("\n") < 3)
r = subprocess.run([PROXY, "-port=1"], capture_output=True, text=True)
check("bad arguments: usage on standard error, exit code 2", r.returncode == 2 and "usage:" in r.stderr)
shutil.rmtree(work)
print(f"{passed} passed, {failed} failed")
sys.exit(1 if failed else 0)
