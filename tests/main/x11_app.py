"""What the window tests share: an Xvfb server of their own and the application under it."""

import ctypes
import os
import re
import subprocess
import sys
import threading
import time

# Generous: WebKit starts slowly on a loaded two-core machine.
PATIENCE = 120.0


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(predicate, what, timeout=PATIENCE, interval=0.2):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    raise Failure(f"timed out waiting for {what}")


def run_test(main):
    """Exits with what `main` returns, or with 1 and the reason when it raises Failure."""
    try:
        sys.exit(main())
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        sys.exit(1)


class Xvfb:
    """An X server on the first free display number, which Xvfb picks and reports itself."""

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as reader:
            number = reader.readline().strip()
        check(number.isdigit(), "Xvfb did not report a display")
        self.display = f":{number}"
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait()

    def xdotool(self, *args):
        result = subprocess.run(["xdotool", *args], env={**os.environ, "DISPLAY": self.display},
                                capture_output=True, text=True)
        return result.stdout.strip() if result.returncode == 0 else ""

    def shown_windows_named(self, name):
        # xdotool matches names regardless of case; the exact title is checked separately.
        return self.xdotool("search", "--onlyvisible", "--name", f"^{re.escape(name)}$").split()

    def title(self, window):
        return self.xdotool("getwindowname", window)

    def geometry(self, window):
        match = re.search(r"Geometry: (\d+)x(\d+)", self.xdotool("getwindowgeometry", window))
        check(match, f"no geometry for window {window}")
        return int(match.group(1)), int(match.group(2))

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], env={**os.environ, "DISPLAY": self.display},
                       check=True, capture_output=True)

    def close(self, window):
        """Asks the window to close as a window manager's close button would (WM_DELETE_WINDOW)."""
        x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                        ("message_type", ctypes.c_ulong), ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

        class Event(ctypes.Union):
            _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]

        connection = x11.XOpenDisplay(self.display.encode())
        check(connection, "cannot open the display")
        event = Event()
        event.client.type = 33  # ClientMessage
        event.client.window = int(window)
        event.client.message_type = x11.XInternAtom(connection, b"WM_PROTOCOLS", 0)
        event.client.format = 32
        event.client.data[0] = x11.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
        x11.XSendEvent(connection, int(window), 0, 0, ctypes.byref(event))
        x11.XFlush(connection)
        x11.XCloseDisplay(connection)


class App:
    """The application with its own home folders (and `env` added to its environment); output lines
    are kept with the time they came."""

    def __init__(self, app, display, home, env=None):
        folders = {name: os.path.join(home, name) for name in ("config", "cache", "data", "runtime")}
        for path in folders.values():
            os.makedirs(path, mode=0o700, exist_ok=True)
        env = {**os.environ, "DISPLAY": display, "HOME": home,
               "XDG_CONFIG_HOME": folders["config"], "XDG_CACHE_HOME": folders["cache"],
               "XDG_DATA_HOME": folders["data"], "XDG_RUNTIME_DIR": folders["runtime"],
               "NO_AT_BRIDGE": "1", **(env or {})}
        self.started = time.monotonic()
        self.process = subprocess.Popen([app], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
        self.lines = []  # (time, stream, text)
        self.lock = threading.Lock()
        self.readers = [threading.Thread(target=self._read, args=(stream, name), daemon=True)
                        for stream, name in ((self.process.stdout, "out"), (self.process.stderr, "err"))]
        for reader in self.readers:
            reader.start()

    def _read(self, stream, name):
        for line in stream:
            with self.lock:
                self.lines.append((time.monotonic(), name, line.rstrip("\n")))

    def first_line(self, prefix, stream=None):
        with self.lock:
            return next((entry for entry in self.lines
                         if entry[2].startswith(prefix) and stream in (None, entry[1])), None)

    def transcript(self):
        with self.lock:
            return "\n".join(f"[{stream}] {text}" for _, stream, text in self.lines)

    def wait(self, timeout=PATIENCE):
        try:
            status = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the application did not end")
        for reader in self.readers:
            reader.join()
        return status

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.wait()
