#!/usr/bin/python3
"""Reads `avahi-browse -p` output on standard input and checks it. Usage:
   avahi_rows.py resolved NAME PORT ADDRESS   an "=" row for NAME with that port and address,
                                              whose TXT holds addresses=ADDRESS and a server code
   avahi_rows.py removed NAME                 a "-" row for NAME
   avahi_rows.py present NAME                 an "=" row for NAME
avahi-browse writes some characters as \\NNN (decimal); they are decoded before comparing."""
import re
import sys


def decode(text):
    return re.sub(r"\\(\d{3})", lambda m: chr(int(m.group(1))), text)


rows = [line.rstrip("\n").split(";") for line in sys.stdin]
mode, name = sys.argv[1], sys.argv[2]
ok = False
for row in rows:
    if len(row) < 4 or decode(row[3]) != name:
        continue
    if mode == "removed" and row[0] == "-":
        ok = True
    elif mode == "present" and row[0] == "=":
        ok = True
    elif mode == "resolved" and row[0] == "=" and len(row) >= 10:
        txt = re.findall(r'"([^"]*)"', row[9])
        ok = (row[4] == "_http._tcp" and row[7] == sys.argv[4] and row[8] == sys.argv[3]
              and f"addresses={sys.argv[4]}" in txt
              and any(re.fullmatch(r"serverCodeNoised=tavlin-[A-Za-z0-9]{32}", t) for t in txt))
sys.exit(0 if ok else 1)
