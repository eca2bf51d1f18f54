#!/usr/bin/env python3
"""Real pointer drags in the real app window: with the simulated phone's home screen loaded,
an app dropped on the centre of another app makes "New Folder" of both, an app dropped on the
left edge of an app of page 2 moves there, and "Apply to iPhone" sends both changes to the phone.

Usage: app_window_drag.py <gridlark> <phone simulator> <node> <drag_plan.mjs>
(drag_plan.mjs needs PAGE_TEST_HOST). Needs port 8000: CTest RESOURCE_LOCK "port8000".
"""

import json
import os
import subprocess
import sys
import time

from app_window import AppWindow, Failure
from x11_app import check, run_test, wait_for


def centre(rect, dx=0.5):
    return rect["x"] + rect["width"] * dx, rect["y"] + rect["height"] / 2


def glide(window, x, y, steps):
    """Moves in steps at a hand's pace; the engine starts a drag only from motion it has seen."""
    start_x, start_y = window.pointer
    for i in range(1, steps + 1):
        window.move_to(start_x + (x - start_x) * i / steps, start_y + (y - start_y) * i / steps)
        time.sleep(0.04)


def drag(window, start, end, shot=None):
    window.move_to(*start)
    time.sleep(0.3)
    window.press(*start)
    time.sleep(0.2)
    glide(window, start[0] + 8, start[1] + 8, 4)  # past the drag threshold
    glide(window, *end, 16)
    # Hover a moment, as a hand does, so the engine sees the pointer over the target.
    for dx in (2, -2, 0):
        time.sleep(0.2)
        window.move_to(end[0] + dx, end[1])
    time.sleep(0.5)
    if shot:
        window.screenshot(shot)
    window.release()


def names(items):
    return [item.get("displayName") if isinstance(item, dict) else item for item in items]


def main():
    if len(sys.argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    gridlark, simulator, node, plan_script = sys.argv[1:]
    out = subprocess.run([node, plan_script], capture_output=True, text=True, check=True).stdout
    plan = json.loads(out.strip().splitlines()[-1])
    shots = os.environ.get("APP_WINDOW_SCREENSHOT_DIR", ".")
    os.makedirs(shots, exist_ok=True)
    shot = lambda name: os.path.join(shots, name + ".png")  # noqa: E731

    with AppWindow(gridlark, simulator, layout="large") as window:
        try:
            window.wait_until_painted()
            time.sleep(4)  # the first device check enables the button
            window.click(*centre(plan["enter"]))
            time.sleep(2)
            window.click(*centre(plan["load"]))
            # The home screen has drawn when page 1's icons colour the place of the dragged app.
            wait_for(lambda: window.colours(window.screenshot(shot("app_window_loaded")), plan["folder"]["from"]) > 20,
                     "the home screen to draw", timeout=60, interval=1.0)

            drag(window, centre(plan["folder"]["from"]), centre(plan["folder"]["to"]), shot("app_window_mid_drag"))
            time.sleep(1)
            window.screenshot(shot("app_window_new_folder"))
            drag(window, centre(plan["move"]["from"]), centre(plan["move"]["to"], dx=0.15), shot("app_window_mid_move"))
            time.sleep(1)
            window.screenshot(shot("app_window_moved"))

            window.click(*centre(plan["apply"]))
            applied = wait_for(window.applied_layout, "the apply to reach the phone", timeout=60, interval=1.0)
            window.screenshot(shot("app_window_applied"))
        except Failure as failure:
            raise Failure(f"{failure}\n{window.transcript()}") from None

    folder = plan["folder"]
    new_folders = [item for item in applied[1] if isinstance(item, dict) and item.get("displayName") == "New Folder"]
    check(len(new_folders) == 1, f"page 1 has no single New Folder: {names(applied[1])}")
    check(names(new_folders[0]["iconLists"][0]) == folder["names"],
          f"the folder holds {names(new_folders[0]['iconLists'][0])}, not {folder['names']}")
    check(plan["move"]["name"] not in names(applied[1]), f"{plan['move']['name']} is still on page 1")
    check(names(applied[2]).index(plan["move"]["name"]) == plan["move"]["target"],
          f"{plan['move']['name']} is not at {plan['move']['target']} on page 2: {names(applied[2])}")
    print("two drags in the app window reached the phone")
    return 0


if __name__ == "__main__":
    run_test(main)
