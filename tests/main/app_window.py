"""The real application window with a simulated phone behind it, for tests that use the page
the way a user does.

AppWindow starts, under an Xvfb of its own and in a private temporary folder (mode 700):
the phone simulator program on a private usbmuxd socket, writing every icon state it receives
to a file (--applied-out), and the gridlark binary with USBMUXD_SOCKET_ADDRESS pointing at it and
private XDG folders. It then offers pointer input at window coordinates (xdotool), window
screenshots (ImageMagick import) and the last applied layout.

The window is 1400x800 and its web view fills it, so window coordinates are the page's viewport
coordinates: element rectangles measured in a browser at the same viewport size (see
tests/page/support/rects.mjs) locate elements in the window.

    with AppWindow(gridlark, simulator, phone="trusted", layout="small") as window:
        window.wait_until_painted()
        window.press(100, 200); window.move_to(300, 200, steps=12); window.release()
        layout = window.applied_layout()

Needs port 8000 (the app's own server): CTest RESOURCE_LOCK "port8000".
"""

import json
import os
import shutil
import subprocess
import tempfile
import threading

from x11_app import App, Failure, Xvfb, check, wait_for


class Simulator:
    """The phone simulator program on `socket`; ready once it says where it listens."""

    def __init__(self, program, socket, applied_out, phone, layout):
        self.process = subprocess.Popen(
            [program, "--phone", phone, "--layout", layout, "--applied-out", applied_out, socket],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.output = []
        self.listening = threading.Event()
        threading.Thread(target=self._read, daemon=True).start()
        check(self.listening.wait(30), "the phone simulator did not start:\n" + "\n".join(self.output))

    def _read(self):
        for line in self.process.stdout:
            self.output.append(line.rstrip("\n"))
            if line.startswith("usbmuxd simulator listening on "):
                self.listening.set()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait()


class AppWindow:
    def __init__(self, app, simulator, phone="trusted", layout="small"):
        self.app_path, self.simulator_path = app, simulator
        self.phone, self.layout = phone, layout
        self.pointer = (0, 0)

    def __enter__(self):
        self.folder = tempfile.mkdtemp(prefix="gridlark-app-window-")  # mode 700
        self.xvfb = Xvfb().__enter__()
        try:
            socket = os.path.join(self.folder, "usbmuxd")
            self.applied_out = os.path.join(self.folder, "applied.json")
            self.simulator = Simulator(self.simulator_path, socket, self.applied_out, self.phone, self.layout)
            self.app = App(self.app_path, self.xvfb.display, os.path.join(self.folder, "home"),
                           env={"USBMUXD_SOCKET_ADDRESS": "UNIX:" + socket})
            self.window = wait_for(lambda: self.xvfb.shown_windows_named("Gridlark"), "the window")[0]
            # No window manager runs, so nothing else gives the window the focus.
            self._xdotool("windowfocus", "--sync", self.window)
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        if getattr(self, "app", None):
            self.app.kill()
        if getattr(self, "simulator", None):
            self.simulator.stop()
        self.xvfb.__exit__()
        shutil.rmtree(self.folder, ignore_errors=True)

    def transcript(self):
        return "app:\n" + self.app.transcript() + "\nsimulator:\n" + "\n".join(self.simulator.output)

    def _xdotool(self, *args):
        result = subprocess.run(["xdotool", *map(str, args)], env={**os.environ, "DISPLAY": self.xvfb.display},
                                capture_output=True, text=True)
        check(result.returncode == 0, f"xdotool {' '.join(map(str, args))}: {result.stderr.strip()}")

    def move_to(self, x, y, steps=1):
        """Moves the pointer to window coordinates (x, y) in `steps` equal moves."""
        start_x, start_y = self.pointer
        for i in range(1, steps + 1):
            step_x = round(start_x + (x - start_x) * i / steps)
            step_y = round(start_y + (y - start_y) * i / steps)
            self._xdotool("mousemove", "--window", self.window, step_x, step_y)
        self.pointer = (x, y)

    def press(self, x, y):
        self.move_to(x, y)
        self._xdotool("mousedown", 1)

    def release(self):
        self._xdotool("mouseup", 1)

    def click(self, x, y, repeat=1):
        self.move_to(x, y)
        self._xdotool("click", "--repeat", repeat, 1)

    def screenshot(self, path):
        """The window's content as a PNG at `path`."""
        subprocess.run(["import", "-window", self.window, path], env={**os.environ, "DISPLAY": self.xvfb.display},
                       check=True, capture_output=True)
        return path

    def colours(self, path, rect=None):
        """How many distinct colours the screenshot at `path` has (inside `rect`, a dict with x, y, width
        and height as the browsers report element rectangles)."""
        crop = []
        if rect:
            x, y, width, height = (round(rect[key]) for key in ("x", "y", "width", "height"))
            crop = ["-crop", f"{width}x{height}+{x}+{y}"]
        out = subprocess.run(["convert", path, *crop, "-format", "%k", "info:"], capture_output=True, text=True,
                             check=True).stdout
        return int(out)

    def wait_until_painted(self):
        """Waits until the page shows more than the window's white background."""
        shot = os.path.join(self.folder, "painted.png")
        wait_for(lambda: self.colours(self.screenshot(shot)) > 1, "the page to paint", interval=1.0)

    def applied_layout(self):
        """The icon state of the last setIconState the phone received (JSON), or None."""
        try:
            with open(self.applied_out) as file:
                return json.load(file)
        except FileNotFoundError:
            return None


__all__ = ["AppWindow", "Failure"]
