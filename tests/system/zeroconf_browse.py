#!/usr/bin/python3
"""Browses DNS-SD with python-zeroconf (an mDNS stack of its own) and prints each resolved
instance of TYPE as one JSON line, for TIMEOUT seconds or until one named NAME is seen."""
import json
import sys
import threading

from zeroconf import IPVersion, ServiceBrowser, ServiceStateChange, Zeroconf

browsed_type, timeout, wanted = sys.argv[1] + ".local.", float(sys.argv[2]), sys.argv[3]
found = threading.Event()


def on_change(zeroconf, service_type, name, state_change):
    if state_change is not ServiceStateChange.Added:
        return
    info = zeroconf.get_service_info(service_type, name, timeout=3000)
    if info is None:
        return
    txt = [(k.decode(), v.decode() if v is not None else None) for k, v in info.properties.items()]
    print(json.dumps({"name": name, "port": info.port, "addresses": info.parsed_addresses(), "txt": txt},
                     ensure_ascii=False), flush=True)
    if name == f"{wanted}.{browsed_type}":
        found.set()


zc = Zeroconf(ip_version=IPVersion.V4Only)
ServiceBrowser(zc, browsed_type, handlers=[on_change])
found.wait(timeout)
zc.close()
sys.exit(0 if found.is_set() else 1)
