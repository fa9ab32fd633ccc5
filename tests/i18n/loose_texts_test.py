#!/usr/bin/env python3
"""The checker of loose texts on a room written for it: what it finds, and what not."""
import os
import sys
import tempfile
import unittest

sys.path.insert(1, os.path.dirname(os.path.abspath(__file__)))
import loose_texts  # noqa: E402

ROOM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "loose", "Room.txt")


class LooseTexts(unittest.TestCase):
    def test_finds_choices_language_tests_and_pairs_but_not_the_catalogues_calls(self):
        self.assertEqual(loose_texts.check(ROOM), [
            (11, 'a pair of texts "Głos plików ", "Głos katalogów "'),
            (17, "Bilingual chooses a text by language"),
            (17, 'a pair of texts "finish", "koniec"'),
            (18, "a test of the language number"),
            (19, "PolishPlural chooses a text by language"),
            (19, 'a pair of texts "bit", "bity"'),
            (19, 'a pair of texts "bity", "bitów"'),
            (19, "a test of the language number"),
            (21, 'a pair of texts ".WAV", "x"'),
            (21, 'a pair of texts ".wav", ".WAV"'),
            (24, "Pick chooses a text by language"),
            (24, 'a pair of texts "TRUE", "TAK"'),
        ])

    def test_exits_with_1_on_a_finding_and_0_without(self):
        self.assertEqual(loose_texts.main([ROOM]), 1)
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "Clean.cpp"), "w", encoding="utf-8") as f:
                f.write('std::string A(const AppState& s) { return TrC(s, "a", "YES"); }\n')
            self.assertEqual(loose_texts.main([folder]), 0)


if __name__ == "__main__":
    unittest.main()
