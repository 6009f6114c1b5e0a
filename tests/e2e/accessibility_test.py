"""The real program read as a screen reader reads it, driven by keys where it matters.

The project dialogs (role, name, description, the page behind out of the
tree, the focus back where it was), the roles and states of the rail, the
switchers and the trainer's chips, no events from the pages under the lesson
while the learner types, and the code's text asked for at offsets past its end
after select all and delete.
"""

import os
import sys
import tempfile
import time
import unittest

import pyatspi
from gi.repository import GLib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from zorvi_driver import Node, Program, require_tools, wait_until  # noqa: E402

STAGE = os.environ.get("ZORVI_STAGE_DIR", "build/stage")


class Events:
    """Accessibility events of the program, as a screen reader receives them."""

    def __init__(self, app, *kinds):
        self.pid = app.process.pid
        self.heard = []
        self.kinds = kinds
        for kind in kinds:
            pyatspi.Registry.registerEventListener(self._hear, kind)

    def _hear(self, event):
        try:
            if event.source.get_process_id() != self.pid:
                return
            node = Node(event.source)
            self.heard.append((event.type, node.role, node.name, node.showing(), event.detail1))
        except Exception:  # the source went away meanwhile
            self.heard.append((event.type, None, None, None, event.detail1))

    def pump(self, seconds):
        deadline = time.monotonic() + seconds
        context = GLib.MainContext.default()
        while time.monotonic() < deadline:
            while context.pending():
                context.iteration(False)
            time.sleep(0.02)

    def wait_for(self, probe, what, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.pump(0.1)
            found = [h for h in self.heard if probe(h)]
            if found:
                return found[0]
        raise AssertionError(f"never heard {what}; heard {self.heard[-20:]}")

    def close(self):
        for kind in self.kinds:
            pyatspi.Registry.deregisterEventListener(self._hear, kind)


def focused(app):
    """The control that has the keyboard focus (the preview's web page keeps a
    focused state of its own, inside its frame: it does not count)."""
    found = [n for n in app.find_all() if n.accessible.getState().contains(pyatspi.STATE_FOCUSED)
             and not n.role.startswith("document")]
    return found[-1] if found else None


def focused_name(app):
    node = focused(app)
    return node.name if node else ""


def tab_to(app, name, key="Tab", presses=40):
    """Presses `key` until the focus is on the control named `name` (or starting with it)."""
    for _ in range(presses):
        if focused_name(app).startswith(name):
            return focused(app)
        app.key(key)
        time.sleep(0.1)
    raise AssertionError(f"{key} never reached {name!r}; the focus is on {focused_name(app)!r}")


def states(node):
    return node.accessible.getState()


class Accessibility(unittest.TestCase):
    def setUp(self):
        require_tools()
        self.home = tempfile.mkdtemp(prefix="zorvi-a11y-")

    def test_projectDialogsAreModalNamedAndGiveTheFocusBack(self):
        with Program(STAGE, self.home) as app:
            app.click(app.wait_for("page tab", "Projekty"))
            create = app.wait_for("push button", "Vytvořit projekt")
            app.click(create)
            dialog = app.wait_for("dialog", "Nový projekt")
            self.assertTrue(states(dialog).contains(pyatspi.STATE_MODAL))
            self.assertEqual(app.find_all("page tab"), [], "the page behind is out of the tree")
            wait_until(lambda: focused_name(app) == "Název projektu", "the field focused")
            app.type("Kocka")
            app.key("Return")
            app.wait_for(name="Kód HTML")
            app.click(app.wait_for("push button", "Zpět"))

            delete = app.wait_for("push button", "Smazat projekt „Kocka“")
            wait_until(lambda: focused_name(app) == "Vytvořit projekt", "back on the button that opened the dialog")
            tab_to(app, delete.name)
            app.key("Return")
            dialog = app.wait_for("dialog", "Smazat projekt?")
            self.assertIn("„Kocka“", dialog.description)
            self.assertEqual(app.find_all("page tab"), [])
            app.key("Escape")
            app.wait_gone("dialog", "Smazat projekt?")
            wait_until(lambda: focused_name(app) == delete.name, "the focus back on the delete button")

            app.key("Return")
            app.wait_for("dialog", "Smazat projekt?")
            tab_to(app, "Smazat")
            app.key("Return")
            app.wait_gone("push button", "Kocka")
            wait_until(lambda: focused_name(app) == "Vytvořit projekt", "the focus on the neighbour")

    def test_railSwitchersAndChipsReportTheirRolesAndSelection(self):
        with Program(STAGE, self.home) as app:
            tabs = wait_until(lambda: app.find_all("page tab") or None, "the rail")
            names = [t.name for t in tabs]
            for name in ("Domů", "Kurzy", "Projekty", "Účet"):
                self.assertIn(name, names)
            selected = [t.name for t in tabs if states(t).contains(pyatspi.STATE_SELECTED)]
            self.assertEqual(selected, ["Domů"])
            self.assertTrue(app.find("page tab list", "Navigace"))
            # One Tab stop for the rail, arrows inside it.
            app.click(app.wait_for("page tab", "Domů"))
            app.key("Down")
            self.assertEqual(focused_name(app), "Kurzy")
            app.key("Return")
            wait_until(lambda: [t.name for t in app.find_all("page tab") if states(t).contains(pyatspi.STATE_SELECTED)]
                       == ["Kurzy"], "Kurzy selected")

            app.click(app.wait_for("page tab", "Domů"))
            app.click(app.wait_for(contains="Pokračovat · "))
            app.wait_for(name="Kód HTML")
            panes = {t.name: t for t in app.find_all("page tab")}
            self.assertTrue(states(panes["HTML"]).contains(pyatspi.STATE_SELECTED))
            self.assertFalse(states(panes["CSS"]).contains(pyatspi.STATE_SELECTED))
            self.assertTrue(app.find("progress bar"), "the lesson's progress is a progress bar")
            hint = app.wait_for("push button", "Nápověda")
            self.assertTrue(states(hint).contains(pyatspi.STATE_EXPANDABLE))
            self.assertFalse(states(hint).contains(pyatspi.STATE_EXPANDED))
            app.click(hint)
            wait_until(lambda: states(hint).contains(pyatspi.STATE_EXPANDED), "Nápověda expanded")
            app.click(app.wait_for("push button", "Zpět"))

            app.click(app.wait_for("push button", "Rychlý trénink"))
            chips = wait_until(lambda: app.find_all("radio button") or None, "the trainer's categories")
            checked = [c.name for c in chips if states(c).contains(pyatspi.STATE_CHECKED)]
            self.assertEqual(len(checked), 1, checked)

    def test_typingInALessonSendsNothingFromThePagesBelow(self):
        with Program(STAGE, self.home) as app:
            app.click(app.wait_for("page tab", "Kurzy"))
            time.sleep(1)
            app.click(app.wait_for("page tab", "Domů"))
            app.click(app.wait_for(contains="Pokračovat · "))
            editor = app.wait_for(name="Kód HTML")
            app.click(editor)
            events = Events(app, "object:property-change", "object:state-changed", "object:text-changed",
                            "object:children-changed")
            try:
                app.type("<p>abcdefghij</p>", into=editor)
                events.pump(2)
            finally:
                events.close()
            hidden = [h for h in events.heard if h[3] is False and h[0] != "object:state-changed:showing"]
            self.assertEqual(hidden, [], "events from what is not shown")
            self.assertTrue([h for h in events.heard if h[0].startswith("object:text-changed")],
                            "the typing itself is heard")

    def test_theCodeSurvivesAScreenReaderAfterSelectAllAndDelete(self):
        with Program(STAGE, self.home) as app:
            app.click(app.wait_for(contains="Pokračovat · "))
            editor = app.wait_for(name="Kód HTML")
            app.click(editor)
            app.key("ctrl+End")
            app.type("\n<p>Žluťoučký kůň</p>", into=editor)
            before = editor.text()
            text = editor.accessible.queryText()
            events = Events(app, "object:text-changed", "object:text-caret-moved")
            try:
                app.key("ctrl+a", "Delete")
                events.pump(0.5)
                # What a screen reader asks next: ranges it remembers, now past the end.
                for start, end in ((0, len(before)), (3, len(before)), (len(before), 2), (5, -1)):
                    self.assertEqual(text.getText(start, end), "")
                app.type("<p>ok</p>", into=editor)
                self.assertEqual(text.getText(4, len(before)), "k</p>")
                app.key("ctrl+a", "Delete")
                app.type("<h1>", into=editor)
                events.pump(0.5)
            finally:
                events.close()
            self.assertIsNone(app.process.poll(), "the program is still running")
            self.assertEqual(editor.text(), "<h1>")


if __name__ == "__main__":
    unittest.main(verbosity=2)
