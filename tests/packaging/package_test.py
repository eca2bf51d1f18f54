#!/usr/bin/env python3
"""Builds the Debian package from this build tree with CPack and checks it as a user would get it.

Usage: package_test.py <cpack> <CPackConfig.cmake> <version> <application id>

- the file is gridlark_<version>_<architecture>.deb, its control fields name the version and the
  dependencies (the shared libraries' packages, usbmuxd and xdg-utils);
- it holds exactly the executable in /usr/bin and the desktop files, the manual page, the bash
  completion and the Debian copyright and changelog under /usr/share;
- the desktop entry passes desktop-file-validate and the metainfo appstreamcli validate; the
  icons have the sizes their folders say;
- the packaged executable, unpacked into a scratch folder, starts under Xvfb: it reports its
  server and shows a window whose class is the application id, as the desktop entry expects.

Needs port 8000 to itself (CTest RESOURCE_LOCK "port8000").
"""

import os
import re
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "main"))
from window_test import close_and_expect_exit  # noqa: E402
from x11_app import App, Failure, Xvfb, check, wait_for  # noqa: E402


def run(*command):
    result = subprocess.run(command, capture_output=True, text=True)
    check(result.returncode == 0,
          f"{' '.join(command)} failed with status {result.returncode}:\n{result.stdout}{result.stderr}")
    return result.stdout


def png_size(path):
    with open(path, "rb") as file:
        header = file.read(24)
    check(header[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG")
    return struct.unpack(">II", header[16:24])


def check_control_fields(deb, version):
    fields = dict(line.split(": ", 1) for line in run("dpkg-deb", "-f", deb, "Package", "Version",
                                                      "Depends").splitlines())
    check(fields.get("Package") == "gridlark", f"package name {fields.get('Package')!r}")
    check(fields.get("Version") == version, f"package version {fields.get('Version')!r}, not {version}")
    # "libc6 (>= 2.34), libgtk-3-0 (>= 3.21.4), usbmuxd" -> names; alternatives count for each.
    depends = {re.sub(r"\s*\(.*\)", "", name).strip()
               for entry in fields.get("Depends", "").split(",") for name in entry.split("|")}
    wanted = {"usbmuxd", "xdg-utils", "libc6", "libstdc++6", "libgtk-3-0", "libwebkit2gtk-4.1-0", "libssl3",
              "libcurl4", "libsodium23"}
    check(wanted <= depends, f"dependencies lack {sorted(wanted - depends)}: {fields.get('Depends')}")


def check_contents(deb, app_id):
    entries = [line.split()[-1].removeprefix(".") for line in run("dpkg-deb", "-c", deb).splitlines()]
    files = {entry for entry in entries if not entry.endswith("/")}
    icons = "/usr/share/icons/hicolor"
    expected = {
        "/usr/bin/gridlark",
        f"/usr/share/applications/{app_id}.desktop",
        f"/usr/share/metainfo/{app_id}.metainfo.xml",
        f"{icons}/scalable/apps/{app_id}.svg",
        f"{icons}/32x32/apps/{app_id}.png",
        f"{icons}/128x128/apps/{app_id}.png",
        f"{icons}/256x256/apps/{app_id}.png",
        "/usr/share/man/man1/gridlark.1.gz",
        "/usr/share/bash-completion/completions/gridlark",
        "/usr/share/doc/gridlark/copyright",
        "/usr/share/doc/gridlark/changelog.gz",
    }
    check(files == expected, f"package files differ: extra {sorted(files - expected)}, "
                             f"missing {sorted(expected - files)}")
    outside = [entry for entry in entries
               if entry not in ("/", "/usr/") and not entry.startswith(("/usr/bin/", "/usr/share/"))]
    check(not outside, f"package writes outside /usr/bin and /usr/share: {outside}")


def check_desktop_files(root, app_id):
    share = os.path.join(root, "usr", "share")
    entry = os.path.join(share, "applications", f"{app_id}.desktop")
    output = run("desktop-file-validate", entry)
    check(output.strip() == "", f"desktop-file-validate:\n{output}")
    run("appstreamcli", "validate", "--no-net", "--pedantic", "--strict", os.path.join(share, "metainfo", f"{app_id}.metainfo.xml"))

    keys = dict(line.split("=", 1) for line in open(entry, encoding="utf-8") if "=" in line)
    check(keys["Icon"].strip() == app_id and keys["StartupWMClass"].strip() == app_id,
          "the desktop entry names another icon or window class")
    check(keys["Exec"].strip() == "gridlark", f"the desktop entry starts {keys['Exec'].strip()!r}")
    for size in (32, 128, 256):
        path = os.path.join(share, "icons", "hicolor", f"{size}x{size}", "apps", f"{app_id}.png")
        check(png_size(path) == (size, size), f"{path} is {png_size(path)}")


def check_command_line(root, version):
    """The packaged program answers a command without a display, and its manual page renders."""
    env = {key: value for key, value in os.environ.items() if key != "DISPLAY"}
    result = subprocess.run([os.path.join(root, "usr", "bin", "gridlark"), "--version"], capture_output=True,
                            text=True, env=env)
    check(result.returncode == 0 and result.stdout == f"Gridlark {version}\n",
          f"gridlark --version: status {result.returncode}, {result.stdout!r}{result.stderr!r}")
    page = run("man", "-l", os.path.join(root, "usr", "share", "man", "man1", "gridlark.1.gz"))
    check("layout apply FILE" in page and "EXIT STATUS" in page, "the manual page lacks its commands")


def check_packaged_app_starts(root, home, app_id):
    with Xvfb() as xvfb:
        app = App(os.path.join(root, "usr", "bin", "gridlark"), xvfb.display, home)
        try:
            wait_for(lambda: app.first_line("Server running at ", "err"), "the server line")
            exact = f"^{re.escape(app_id)}$"
            window = wait_for(lambda: xvfb.xdotool("search", "--onlyvisible", "--class", exact).split(),
                              "a window of class " + app_id)[0]
            check(window in xvfb.xdotool("search", "--onlyvisible", "--classname", exact).split(),
                  "the window's instance name is not the application id")
            close_and_expect_exit(xvfb, app, window)
        except Failure as failure:
            raise Failure(f"{failure}\napplication output:\n{app.transcript()}") from None
        finally:
            app.kill()


def main():
    if len(sys.argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    cpack, config, version, app_id = sys.argv[1:]
    with tempfile.TemporaryDirectory(prefix="gridlark-package-") as scratch:
        try:
            out = os.path.join(scratch, "out")
            run(cpack, "--config", config, "-B", out)
            arch = run("dpkg", "--print-architecture").strip()
            deb = os.path.join(out, f"gridlark_{version}_{arch}.deb")
            check(os.path.isfile(deb), f"no {os.path.basename(deb)} among {os.listdir(out)}")

            check_control_fields(deb, version)
            check_contents(deb, app_id)
            root = os.path.join(scratch, "root")
            run("dpkg-deb", "-x", deb, root)
            check_desktop_files(root, app_id)
            check_command_line(root, version)
            check_packaged_app_starts(root, os.path.join(scratch, "home"), app_id)
        except Failure as failure:
            print(f"FAIL: {failure}", file=sys.stderr)
            return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
