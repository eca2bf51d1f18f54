#!/usr/bin/env python3
"""Window tests on the real application under an Xvfb server of their own.

Usage: window_test.py <path to gridlark> <case>, where case is one of
  startup       the server is up before the window; the window is "Gridlark", 1400x800, shows the
                page, holds neither the random device nor a socket a program it starts would
                inherit, and closing it ends the process with status 0
  token         a stand-in holds port 8000 and serves a probe page: the page's first script sees the
                token on the first load and after a reload, frames and other origins do not, touch
                defaults are cancelled; the app's own server reports it could not bind; a second
                start has another token
  port_refused  port 8000 is bound but never listens: the app gives up after its retries with
                status 101 and never shows a window

Each case needs port 8000 to itself (CTest RESOURCE_LOCK "port8000").
"""

import http.server
import os
import queue
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

from x11_app import PATIENCE, App, Failure, Xvfb, check, wait_for

APP = sys.argv[1] if len(sys.argv) > 2 else ""
TOKEN = re.compile(r"^[0-9a-f]{64}$")
def run_app(xvfb, home, body):
    app = App(APP, xvfb.display, home)
    try:
        return body(app)
    except Failure as failure:
        raise Failure(f"{failure}\napplication output:\n{app.transcript()}") from None
    finally:
        app.kill()


def close_and_expect_exit(xvfb, app, window):
    xvfb.close(window)
    status = app.wait()
    check(status == 0, f"closing the window ended the process with status {status}, not 0")


def case_startup(xvfb, home):
    def body(app):
        window = wait_for(lambda: xvfb.shown_windows_named("Gridlark"), "the window")[0]
        seen_at = time.monotonic()
        server_line = app.first_line("Server running at ")
        check(server_line is not None and server_line[0] <= seen_at,
              "the window appeared before the server said it was running")
        check(xvfb.title(window) == "Gridlark", f"window title {xvfb.title(window)!r}")
        check(xvfb.geometry(window) == (1400, 800), f"window geometry {xvfb.geometry(window)}")

        # The page has painted once the window holds more than the white background.
        shot = os.path.join(home, "window.png")

        def page_painted():
            xvfb.screenshot(shot)
            colours = subprocess.run(["convert", shot, "-crop", "1400x800+0+0", "-format", "%k", "info:"],
                                     capture_output=True, text=True, check=True).stdout
            return int(colours) > 1
        wait_for(page_painted, "the page to paint", interval=1.0)
        # The web engine's memory monitor keeps reopening /proc and cgroup files without
        # close-on-exec, out of our reach; the random device and every socket must not leak.
        inheritable = [fd for fd in inheritable_descriptors(app.process.pid)
                       if fd.endswith("/dev/urandom") or " -> socket:" in fd]
        check(not inheritable, f"a program the app starts would inherit {inheritable}")

        close_and_expect_exit(xvfb, app, window)
        check(app.first_line("Server error: ") is None, "the server failed")
    run_app(xvfb, home, body)


def inheritable_descriptors(pid):
    """The descriptors of process `pid` beyond standard input, output and error that are not
    close-on-exec, as "<fd> -> <what it is>"."""
    found = []
    for name in os.listdir(f"/proc/{pid}/fd"):
        if int(name) <= 2:
            continue
        try:
            with open(f"/proc/{pid}/fdinfo/{name}") as info:
                flags = next(int(line.split()[1], 8) for line in info if line.startswith("flags:"))
            target = os.readlink(f"/proc/{pid}/fd/{name}")
        except OSError:  # closed meanwhile
            continue
        if not flags & os.O_CLOEXEC:
            found.append(f"{name} -> {target}")
    return found


PROBE_PAGE = """<!doctype html>
<html><head><script>
(function () {
  const token = window.__GL_AUTH_TOKEN;
  // Page listeners on an element: by the time they run, the window's capture listeners on the
  // document must already have cancelled the default action.
  const touch = ["touchstart", "touchend", "touchmove"].map(type => {
    let seen = "not-delivered";
    document.documentElement.addEventListener(type, e => { seen = e.defaultPrevented ? "prevented" : "allowed"; });
    document.documentElement.dispatchEvent(new Event(type, { bubbles: true, cancelable: true }));
    return type + ":" + seen;
  }).join(",");
  const query = new URLSearchParams({ load: "%(load)s", token: String(token), type: typeof token, touch });
  const frameReported = new Promise(resolve => addEventListener("message", resolve, { once: true }));
  Promise.all([fetch("/report?" + query), frameReported]).then(() => { %(next)s; });
})();
</script></head>
<body><h1>probe %(load)s</h1><iframe src="/frame"></iframe></body></html>
"""

# Reports whether the token reached it; for frames and for other origins.
TYPE_REPORT_PAGE = """<!doctype html><html><head><script>
fetch("/report?" + new URLSearchParams({ load: "%(load)s", type: typeof window.__GL_AUTH_TOKEN }))
  .then(() => parent.postMessage("reported", "*"));
</script></head><body>%(load)s</body></html>
"""
# Once the page and its frame have reported, the first load reloads the page and the second
# leaves for another origin (same server, other host name).
NEXT_STEP = {1: "location.reload()", 2: "location.href = 'http://127.0.0.1:8000/elsewhere'"}


class ProbeServer:
    """Holds 127.0.0.1:8000 and serves the probe pages."""

    def __init__(self):
        self.reports = queue.Queue()
        self.page_loads = 0
        probe = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                url = urllib.parse.urlsplit(self.path)
                if url.path == "/report":
                    probe.reports.put(dict(urllib.parse.parse_qsl(url.query)))
                    self.answer("text/plain", "ok")
                elif url.path in ("/frame", "/elsewhere"):
                    self.answer("text/html", TYPE_REPORT_PAGE % {"load": url.path[1:]})
                elif url.path == "/":
                    probe.page_loads += 1
                    load = probe.page_loads
                    self.answer("text/html", PROBE_PAGE % {"load": load, "next": NEXT_STEP.get(load, "")})
                else:
                    self.send_error(404)

            def answer(self, kind, text):
                body = text.encode()
                self.send_response(200)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        class Server(http.server.ThreadingHTTPServer):
            def handle_error(self, request, client_address):
                pass  # a reload drops connections mid-answer

        self.server = Server(("127.0.0.1", 8000), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def next_report(self):
        try:
            return self.reports.get(timeout=PATIENCE)
        except queue.Empty:
            raise Failure("the page did not report")

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def token_seen_by_one_start(xvfb, home):
    probe = ProbeServer()
    try:
        def body(app):
            top = {}
            frames = []
            elsewhere = None
            while len(top) < 2 or len(frames) < 2 or elsewhere is None:
                report = probe.next_report()
                if report["load"] == "frame":
                    frames.append(report["type"])
                elif report["load"] == "elsewhere":
                    elsewhere = report["type"]
                else:
                    top[report["load"]] = report
            for load, report in sorted(top.items()):
                check(report["type"] == "string" and TOKEN.match(report["token"]),
                      f"load {load}: token {report['token']!r} is not 64 lowercase hex digits")
                check(report["touch"] == "touchstart:prevented,touchend:prevented,touchmove:prevented",
                      f"load {load}: touch defaults {report['touch']}")
            check(top["1"]["token"] == top["2"]["token"], "the token changed on reload")
            check(set(frames) == {"undefined"}, f"a frame saw the token: {frames}")
            check(elsewhere == "undefined", "a page of another origin saw the token")

            window = wait_for(lambda: xvfb.shown_windows_named("Gridlark"), "the window")[0]
            check(app.first_line("Server error: ", "err") is not None,
                  "the app did not report that its server could not bind")
            close_and_expect_exit(xvfb, app, window)
            return top["1"]["token"]
        return run_app(xvfb, home, body)
    finally:
        probe.stop()


def case_token(xvfb, home):
    first = token_seen_by_one_start(xvfb, os.path.join(home, "first"))
    second = token_seen_by_one_start(xvfb, os.path.join(home, "second"))
    check(first != second, "two starts gave the same token")


def try_bind(sock, address):
    try:
        sock.bind(address)
        return True
    except OSError:
        return False


def case_port_refused(xvfb, home):
    # Bound without SO_REUSEADDR and never listening: the app cannot bind, and every connection
    # attempt to the port is refused.
    blocker = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    # Without SO_REUSEADDR the bind waits out connections to port 8000 that earlier runs left in
    # TIME_WAIT (up to a minute).
    wait_for(lambda: try_bind(blocker, ("127.0.0.1", 8000)), "port 8000 to be free", interval=1.0)
    try:
        def body(app):
            windows = []
            while app.process.poll() is None:
                windows += xvfb.shown_windows_named("Gridlark")
                time.sleep(0.2)
            status = app.wait()
            check(status == 101, f"exit status {status}, not 101")
            check(not windows, "a window was shown")

            server_error = app.first_line("Server error: ", "err")
            port_message = app.first_line("Failed to start server. Port 8000 may be in use.", "err")
            check(server_error is not None, "no server error")
            check(port_message is not None, "no port message")
            check(server_error[0] <= port_message[0], "the port message came before the server error")
            check(app.first_line("Server failed to start on port 8000", "err") is not None, "no start-up error")
            # 100 refused attempts 100 ms apart: clearly more than a moment, however fast the machine.
            check(port_message[0] - app.started >= 5.0, "gave up without retrying")
        run_app(xvfb, home, body)
    finally:
        blocker.close()


CASES = {"startup": case_startup, "token": case_token, "port_refused": case_port_refused}


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in CASES:
        print(__doc__, file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory(prefix="gridlark-window-") as home, Xvfb() as xvfb:
        try:
            CASES[sys.argv[2]](xvfb, home)
        except Failure as failure:
            print(f"FAIL: {failure}", file=sys.stderr)
            return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
