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


class Keymap:
    """Letters the US keyboard lacks, each on a spare key of the X server's
    keyboard for as long as the program runs.

    xdotool types such a letter through a key that it maps only for the moment
    of the press, and a busy program that reads the keyboard's map after the
    press finds the key empty again: the letter is lost. A key that keeps its
    letter reads the same whenever the program asks."""

    def __init__(self):
        x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
        x11.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
        x11.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int,
                                            ctypes.POINTER(ctypes.c_int)]
        x11.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                               ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
        x11.XKeysymToString.restype = ctypes.c_char_p
        x11.XKeysymToString.argtypes = [ctypes.c_ulong]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XFree.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x11 = x11
        self.display = x11.XOpenDisplay(None)
        if not self.display:
            raise Failure("cannot open the X display")
        self.keys = {}  # letter -> (keycode, keysym name)

    def key_for(self, letter):
        """The keysym name that xdotool presses for `letter`, mapped once."""
        if letter not in self.keys:
            code = self._spare_keycode()
            point = ord(letter)
            keysym = point if point < 0x100 else 0x01000000 + point
            self._map(code, keysym)
            self.keys[letter] = (code, self.x11.XKeysymToString(keysym).decode())
        return self.keys[letter][1]

    def _spare_keycode(self):
        low, high = ctypes.c_int(), ctypes.c_int()
        self.x11.XDisplayKeycodes(self.display, ctypes.byref(low), ctypes.byref(high))
        per = ctypes.c_int()
        count = high.value - low.value + 1
        syms = self.x11.XGetKeyboardMapping(self.display, low.value, count, ctypes.byref(per))
        try:
            taken = {code for code, _ in self.keys.values()}
            for code in range(high.value, low.value - 1, -1):
                at = (code - low.value) * per.value
                if code not in taken and all(syms[at + i] == 0 for i in range(per.value)):
                    return code
        finally:
            self.x11.XFree(syms)
        raise Failure("the keyboard has no spare key")

    def _map(self, code, keysym):
        syms = (ctypes.c_ulong * 2)(keysym, keysym)
        self.x11.XChangeKeyboardMapping(self.display, code, 2, syms, 1)
        self.x11.XSync(self.display, 0)

    def restore(self):
        for code, _ in self.keys.values():
            self._map(code, 0)
        self.keys = {}
        self.x11.XCloseDisplay(self.display)


class Program:
    """The built program `zorvi`, started with its own app-data folder."""

    def __init__(self, stage_dir, data_home, env=None):
        self.binary = os.path.join(stage_dir, "zorvi")
        self.data_home = data_home
        self.extra_env = env or {}
        self.process = None
        self.app = None
        self.output = None
        self.keymap = None
        self.keyboard_held = False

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
        """The program's main window: of its mapped windows the largest on the
        screen (the checker's hidden web view is mapped beyond its edges)."""
        ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid)],
                             capture_output=True, text=True).stdout.split()
        screen_width, screen_height = (int(v) for v in subprocess.run(
            ["xdotool", "getdisplaygeometry"], capture_output=True, text=True, check=True).stdout.split())
        shown = []
        for window in ids:
            shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                                   capture_output=True, text=True).stdout
            box = dict(line.split("=", 1) for line in shell.split() if "=" in line)
            try:
                x, y, width, height = (int(box[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
            except (KeyError, ValueError):
                continue  # gone meanwhile
            if 0 <= x < screen_width and 0 <= y < screen_height:
                shown.append((width * height, int(window)))
        if not shown:
            raise Failure("the program shows no window")
        return max(shown)[1]

    def activate(self):
        """Gives the window the keyboard, as a window manager does with a new
        window (the test's X server has none), from now on before every key:
        the program makes its window anew when the web engine first draws in it."""
        self.keyboard_held = True
        self.hold_keyboard()

    def hold_keyboard(self):
        """Gives the keyboard back to the window if it lost it (after activate)."""
        if not self.keyboard_held:
            return
        window = wait_until(self._shown_window, "the program's window", timeout=60)
        focus = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True).stdout.strip()
        if focus != str(window):
            # Not checked: a window made anew this moment is gone; the next key tries again.
            subprocess.run(["xdotool", "windowfocus", "--sync", str(window)])

    def _shown_window(self):
        try:
            return self.window_id()
        except Failure:
            return None  # between an old window and its new one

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
        if self.keymap:
            self.keymap.restore()
            self.keymap = None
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

        A letter that the US keyboard lacks (č, ř, ...) is pressed on a key of
        its own (see `Keymap`); given the field (`into`), each such letter is
        awaited there before the typing goes on."""
        for part in re.findall(r"\n|[\x20-\x7e]+|[^\x20-\x7e\n]", text):
            self.hold_keyboard()
            if part == "\n":
                self.key("Return")
            elif part.isascii():
                subprocess.run(["xdotool", "type", "--delay", "20", "--", part], check=True)
            else:
                self._type_letter(part, into)
        time.sleep(0.1)

    def _type_letter(self, letter, into):
        if self.keymap is None:
            self.keymap = Keymap()
        before = into.text().count(letter) if into else 0
        self.key(self.keymap.key_for(letter))
        if into is not None:
            wait_until(lambda: into.text().count(letter) > before, f"the letter {letter!r}", timeout=30)

    def key(self, *keys):
        self.hold_keyboard()
        subprocess.run(["xdotool", "key", "--delay", "30", "--", *keys], check=True)
        time.sleep(0.1)


def app_data_folder(data_home):
    """Where the program keeps its preferences under `data_home`."""
    return os.path.join(data_home, "Zorvi")


def require_tools():
    missing = [t for t in ("xdotool",) if shutil.which(t) is None]
    if missing:
        raise Failure("missing tools: " + ", ".join(missing))
