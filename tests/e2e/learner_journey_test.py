"""A learner's first session with the real program, and the next start.

Open the first lesson, type a correct solution, check it, go back to the
overview (XP shown), create a project through its dialog, open it, type, go
back, delete it through its dialog, type in the next lesson and close the
window at once; start again: the progress and the typed code are there and the
project is gone.
"""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from zorvi_driver import Program, require_tools, wait_until  # noqa: E402

STAGE = os.environ.get("ZORVI_STAGE_DIR", "build/stage")

SOLUTION = "<!DOCTYPE html>\n<html><head><title>Moje stránka</title></head>" \
           "<body>Ahoj, světe!</body></html>"
PROJECT_CODE = "<h1>Moje kočka</h1>"
NEXT_LESSON_CODE = "<h1>Nadpis</h1>\n<h2>Podnadpis</h2>"


def open_lesson(app, title):
    app.click(app.wait_for("push button", "Pokračovat · " + title))
    return app.wait_for(name="Kód HTML")


def go_back(app):
    app.click(app.wait_for("push button", "Zpět"))


def replace_code(app, editor, text):
    app.click(editor)
    app.key("ctrl+a")
    app.type(text, into=editor)
    try:
        wait_until(lambda: editor.text() == text, "the typed code in the editor", timeout=10)
    except AssertionError:
        raise AssertionError(f"the editor holds {editor.text()!r}, not {text!r}")


class LearnerJourney(unittest.TestCase):
    def setUp(self):
        require_tools()
        self.home = tempfile.mkdtemp(prefix="zorvi-e2e-")

    def test_aFirstSessionIsKeptForTheNextStart(self):
        with Program(STAGE, self.home) as app:
            app.wait_for("label", "0 výukových XP")
            editor = open_lesson(app, "Kostra stránky")
            replace_code(app, editor, SOLUTION)
            app.click(app.wait_for("push button", "Zkontrolovat"))
            app.wait_for("label", "Skvěle! Úkol splněn.")
            self.assertTrue(app.wait_for_notice().startswith("Výborně! Lekce dokončena."))
            go_back(app)
            app.wait_for("label", "15 výukových XP")

            app.click(app.wait_for("page tab", "Projekty"))
            app.click(app.wait_for("push button", "Vytvořit projekt"))
            app.click(app.wait_for(name="Název projektu"))
            app.type("Kocka")
            app.click(app.wait_for("push button", "Vytvořit"))
            editor = app.wait_for(name="Kód HTML")
            app.wait_for("label", "Kocka")
            replace_code(app, editor, PROJECT_CODE)
            go_back(app)

            app.wait_for("push button", "Kocka")
            app.click(app.wait_for("push button", "Smazat projekt „Kocka“"))
            app.wait_for("label", "Smazat projekt?")
            app.click(app.wait_for("push button", "Smazat"))
            app.wait_gone("push button", "Kocka")

            app.click(app.wait_for("page tab", "Domů"))
            editor = open_lesson(app, "Nadpisy")
            replace_code(app, editor, NEXT_LESSON_CODE)
            # Closed at once: the last keystroke is younger than the save delay.
            self.assertEqual(app.close(), 0)

        with Program(STAGE, self.home) as app:
            app.wait_for("label", "15 výukových XP")
            editor = open_lesson(app, "Nadpisy")
            self.assertEqual(editor.text(), NEXT_LESSON_CODE)
            go_back(app)
            app.click(app.wait_for("page tab", "Projekty"))
            app.wait_for("push button", "Vytvořit projekt")
            self.assertIsNone(app.find("push button", "Kocka"))
            self.assertEqual(app.close(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
