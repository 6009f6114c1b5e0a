"""Drives the real program from the outside, as a learner (or a screen reader) does.

The program runs on the test's X server with an app-data folder of its own. Input
is real X input (XTest, through xdotool); controls are found and read through the
accessibility tree over AT-SPI, so a control that a test cannot find by its name
has no name for a screen reader either.

    with Program(stage_dir, data_home) as app:
        app.click(app.wait_for("push button", "HTML"))
        app.type("<p>Ahoj</p>")
        assert app.wait_for_notice().startswith("Výborně!")
"""

import ctypes
import os
import re
import shutil
import subprocess
import time

import pyatspi


class Failure(AssertionError):
    pass


def wait_until(probe, what, timeout=20.0, interval=0.1):
    """Returns the first true value of probe(), or fails after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = probe()
        except Failure:
            raise
        except Exception:  # the tree changes while it is read; ask again
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(interval)


class Node:
    """One accessible object of the program."""

    def __init__(self, accessible):
        self.accessible = accessible

    @property
    def role(self):
        return self.accessible.getRoleName()

    @property
    def name(self):
        return self.accessible.name or ""

    @property
    def description(self):
        return self.accessible.description or ""

    def showing(self):
        return self.accessible.getState().contains(pyatspi.STATE_SHOWING)

    def text(self):
        t = self.accessible.queryText()
        return t.getText(0, t.characterCount)

    def centre(self):
        box = self.accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        if box.width <= 0 or box.height <= 0:
            raise Failure(f"{self} has no area on the screen")
        return box.x + box.width // 2, box.y + box.height // 2

    def __repr__(self):
        return f"<{self.role} {self.name!r}>"


class _XClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessage), ("pad", ctypes.c_long * 24)]


def _ask_window_to_close(window_id):
    """Sends WM_DELETE_WINDOW, as a window manager's close button does."""
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(_XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        raise Failure("cannot open the X display")
    try:
        event = _XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window_id
        event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        x11.XSendEvent(display, window_id, 0, 0, ctypes.byref(event))
        x11.XFlush(display)
    finally:
        x11.XCloseDisplay(display)


class Program:
    """The built program `zorvi`, started with its own app-data folder."""

    def __init__(self, stage_dir, data_home, env=None):
        self.binary = os.path.join(stage_dir, "zorvi")
        self.data_home = data_home
        self.extra_env = env or {}
        self.process = None
        self.app = None
        self.output = None

    # --- life -----------------------------------------------------------
    def start(self):
        os.makedirs(self.data_home, exist_ok=True)
        env = dict(os.environ)
        env.update({
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "XDG_DATA_HOME": self.data_home,
            "XDG_CONFIG_HOME": os.path.join(self.data_home, "config"),
            "XDG_CACHE_HOME": os.path.join(self.data_home, "cache"),
        })
        env.update(self.extra_env)
        self.output = open(os.path.join(self.data_home, "program-output.txt"), "ab")
        self.process = subprocess.Popen([self.binary], env=env, stdout=self.output, stderr=subprocess.STDOUT)
        self.app = wait_until(self._find_application, "the program on the accessibility bus", timeout=30)
        return self

    def _find_application(self):
        if self.process.poll() is not None:
            raise Failure(f"the program ended with {self.process.returncode} while starting")
        for app in pyatspi.Registry.getDesktop(0):
            try:
                if app is not None and app.get_process_id() == self.process.pid:
                    return app
            except Exception:
                continue
        return None

    def window_id(self):
        ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid)],
                             capture_output=True, text=True).stdout.split()
        if not ids:
            raise Failure("the program shows no window")
        return int(ids[0])

    def close(self, timeout=20):
        """Closes the window as its close button does; returns the exit code."""
        _ask_window_to_close(self.window_id())
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end after its window was closed")
        finally:
            self._forget()

    def kill(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self._forget()

    def _forget(self):
        self.app = None
        if self.output:
            self.output.close()
            self.output = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.kill()

    # --- finding --------------------------------------------------------
    def find_all(self, role=None, name=None, contains=None, showing=True):
        """Every node that matches, in tree order (only those on screen unless told)."""
        found = []
        stack = [self.app]
        while stack:
            node = stack.pop()
            if node is None:
                continue
            n = Node(node)
            try:
                if (role is None or n.role == role) and (name is None or n.name == name) and \
                        (contains is None or contains in n.name) and (not showing or n.showing()):
                    found.append(n)
                stack.extend(reversed([c for c in node]))
            except Exception:
                continue
        return found

    def find(self, role=None, name=None, contains=None):
        found = self.find_all(role, name, contains)
        return found[0] if found else None

    def wait_for(self, role=None, name=None, contains=None, timeout=20):
        what = f"{role or 'a control'} {name or contains or ''!r}"
        try:
            return wait_until(lambda: self.find(role, name, contains), what, timeout)
        except Failure as failure:
            shown = sorted({n.name for n in self.find_all(role) if n.name})
            raise Failure(f"{failure}; on screen: {shown}") from None

    def wait_gone(self, role=None, name=None, contains=None, timeout=20):
        what = f"{role or 'a control'} {name or contains or ''!r} to go"
        wait_until(lambda: self.find(role, name, contains) is None, what, timeout)

    def notice(self):
        """The transient notice being shown, or ""."""
        # The notice is an alert that carries its text as name and description.
        found = [n for n in self.find_all("alert") if n.description and n.name == n.description]
        return found[0].description if found else ""

    def wait_for_notice(self, timeout=10):
        return wait_until(self.notice, "a notice", timeout)

    # --- input ----------------------------------------------------------
    def click(self, node):
        x, y = node.centre()
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], check=True)
        time.sleep(0.15)

    def type(self, text, into=None):
        """Types text as key presses; a line break is the Return key.

        A letter that the US keyboard lacks (č, ř, ...) is typed by xdotool
        through a key it maps for the moment, and a busy program can read the
        key after the map is back: given the field (`into`), each such letter
        is checked there and typed again, a bounded number of times, when it
        did not arrive."""
        for part in re.findall(r"\n|[\x20-\x7e]+|[^\x20-\x7e\n]", text):
            if part == "\n":
                self.key("Return")
            elif part.isascii():
                subprocess.run(["xdotool", "type", "--delay", "20", "--", part], check=True)
            else:
                self._type_letter(part, into)
        time.sleep(0.1)

    def _type_letter(self, letter, into):
        before = into.text().count(letter) if into else 0
        for _ in range(5):
            subprocess.run(["xdotool", "type", "--delay", "150", "--", letter], check=True)
            if into is None:
                return
            try:
                wait_until(lambda: into.text().count(letter) > before, f"the letter {letter!r}", timeout=1.5)
                return
            except Failure:
                continue
        raise Failure(f"the letter {letter!r} never arrived")

    def key(self, *keys):
        subprocess.run(["xdotool", "key", "--delay", "30", "--", *keys], check=True)
        time.sleep(0.1)


def app_data_folder(data_home):
    """Where the program keeps its preferences under `data_home`."""
    return os.path.join(data_home, "Zorvi")


def require_tools():
    missing = [t for t in ("xdotool",) if shutil.which(t) is None]
    if missing:
        raise Failure("missing tools: " + ", ".join(missing))
