#!/usr/bin/env python3
"""The app-window harness works: the real window shows the page it got from its own server,
with the simulated phone behind USBMUXD_SOCKET_ADDRESS, and a pointer drag across the place
chromium measured for the page's title lands on it (the title's text gets selected).

Usage: app_window_smoke.py <gridlark> <phone simulator> <node> <rects.mjs>
(rects.mjs needs PAGE_TEST_HOST). Needs port 8000: CTest RESOURCE_LOCK "port8000".
"""

import json
import os
import subprocess
import sys
import time

from app_window import AppWindow, Failure
from x11_app import check, run_test, wait_for


def measure(node, rects_script, selector):
    out = subprocess.run([node, rects_script, selector], capture_output=True, text=True, check=True).stdout
    rect = json.loads(out.strip().splitlines()[-1])[selector]
    check(rect is not None, f"chromium found no {selector}")
    return rect


def main():
    if len(sys.argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    gridlark, simulator, node, rects_script = sys.argv[1:]
    started = time.monotonic()
    title = measure(node, rects_script, "h1")
    measured = time.monotonic()
    shots = os.environ.get("APP_WINDOW_SCREENSHOT_DIR", ".")
    os.makedirs(shots, exist_ok=True)
    with AppWindow(gridlark, simulator) as window:
        try:
            window.wait_until_painted()
            painted = time.monotonic()
            before = window.colours(window.screenshot(os.path.join(shots, "app_window_before.png")), title)
            middle = title["y"] + title["height"] / 2
            window.press(title["x"] + 2, middle)
            window.move_to(title["x"] + title["width"] - 2, middle, steps=8)
            window.release()
            after_shot = os.path.join(shots, "app_window_after.png")
            wait_for(lambda: window.colours(window.screenshot(after_shot), title) != before,
                     "the drag across the title to select it", timeout=20, interval=0.5)
        except Failure as failure:
            raise Failure(f"{failure}\n{window.transcript()}") from None
    print(f"measured in chromium {measured - started:.1f} s, window painted {painted - measured:.1f} s, "
          f"click seen {time.monotonic() - painted:.1f} s")
    return 0


if __name__ == "__main__":
    run_test(main)
