#!/usr/bin/python3
"""Serves the same 1 GiB file from the video proxy and from nginx (sendfile on) on loopback and
compares them, interleaved, ROUNDS rounds each: one stream, 16 concurrent streams, and 2,000
random 64 KiB ranges over one keep-alive connection. Prints medians and ratios (proxy / nginx,
higher is better). Usage: proxy_bench.py PROXY [ROUNDS]"""
import http.client
import os
import random
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

PROXY = sys.argv[1]
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
SIZE = 1 << 30
work = tempfile.mkdtemp(prefix="proxy-bench-")
os.chmod(work, 0o755)  # nginx's workers read as an unprivileged user
folder = os.path.join(work, "films")
os.makedirs(folder, mode=0o755)
path = os.path.join(folder, "big.mp4")
with open(path, "wb") as f:
    chunk = os.urandom(1 << 20)
    for _ in range(SIZE >> 20):
        f.write(chunk)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


prefix = "/00000000-0000-4000-8000-000000000000/video/"
proxy_port, nginx_port = free_port(), free_port()
proxy = subprocess.Popen([PROXY, f"-port={proxy_port}", f"-videoPath={folder}\\", f"-videoLocation={prefix}"],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
conf = os.path.join(work, "nginx.conf")
with open(conf, "w") as f:
    f.write(f"""worker_processes auto; daemon off; pid {work}/nginx.pid; error_log {work}/error.log;
events {{ worker_connections 1024; }}
http {{ access_log off; sendfile on; tcp_nopush on; keepalive_requests 100000;
  client_body_temp_path {work}/body; proxy_temp_path {work}/proxy; fastcgi_temp_path {work}/fcgi;
  uwsgi_temp_path {work}/uwsgi; scgi_temp_path {work}/scgi;
  server {{ listen 127.0.0.1:{nginx_port}; location {prefix} {{ alias {folder}/; }} }} }}
""")
nginx = subprocess.Popen(["nginx", "-c", conf], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
time.sleep(1)
targets = {"proxy": proxy_port, "nginx": nginx_port}


def one_stream(port):
    r = subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{size_download} %{time_total}",
                        f"http://127.0.0.1:{port}{prefix}big.mp4"], capture_output=True, text=True)
    size, seconds = r.stdout.split()
    assert int(size) == SIZE, f"port {port}: {size} bytes"
    return SIZE / float(seconds) / 1e9  # GB/s


def streams(port, n=16):
    start = time.perf_counter()
    procs = [subprocess.Popen(["curl", "-s", "-o", "/dev/null", f"http://127.0.0.1:{port}{prefix}big.mp4"])
             for _ in range(n)]
    for p in procs:
        p.wait()
    return n * SIZE / (time.perf_counter() - start) / 1e9


def ranges(port, count=2000, length=65536):
    rng = random.Random(7)
    conn = http.client.HTTPConnection("127.0.0.1", port)
    start = time.perf_counter()
    for _ in range(count):
        first = rng.randrange(0, SIZE - length)
        conn.request("GET", prefix + "big.mp4", headers={"Range": f"bytes={first}-{first + length - 1}"})
        body = conn.getresponse().read()
        assert len(body) == length
    conn.close()
    return count / (time.perf_counter() - start)  # requests/s


results = {name: {"one stream GB/s": [], "16 streams GB/s": [], "64 KiB ranges/s": []} for name in targets}
for _ in range(ROUNDS):
    for name, port in targets.items():  # interleaved
        results[name]["one stream GB/s"].append(one_stream(port))
        results[name]["16 streams GB/s"].append(streams(port))
        results[name]["64 KiB ranges/s"].append(ranges(port))
proxy.kill()
nginx.terminate()  # the master takes its workers down with it
nginx.wait()
print(f"{'median of ' + str(ROUNDS):24}{'proxy':>10}{'nginx':>10}{'ratio':>8}")
for key in results["proxy"]:
    p, n = statistics.median(results["proxy"][key]), statistics.median(results["nginx"][key])
    print(f"{key:24}{p:>10.2f}{n:>10.2f}{p / n:>8.2f}")
subprocess.run(["rm", "-rf", work])
