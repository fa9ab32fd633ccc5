#!/usr/bin/env python3
"""Finds user texts left outside the catalogues in C++ sources.

    loose_texts.py FOLDER_OR_FILE...

Reports, one "file:line: what" a line, every
  - call of Bilingual, Pick or PolishPlural (texts chosen by language in the code),
  - test of the language number (UiLanguage == 1, language != 0, ...),
  - pair of string literals side by side as arguments or in a table ("TRUE", "TAK"),
    other than those of the catalogue's own calls (TrC, TrN, TrNC, NC_).
Comments are not read. A line that must keep such a pair (command-line arguments, file
names) says so with a comment holding "not a user text". Exits 1 when it found any.
"""
import os
import re
import sys

CHOOSERS = re.compile(r"\b(Bilingual|Pick|PolishPlural)\s*\(")
LANGUAGE_TEST = re.compile(
    r"\b(UiLanguage|language)\s*(==|!=|<=|>=|<|>)|(==|!=|<=|>=|<|>)\s*[\w.>-]*\bUiLanguage\b")
CATALOGUE_CALLS = re.compile(r"\b(Tr|TrC|TrN|TrNC|N_|NC_)\s*\(")
ALLOWED = "not a user text"


def tokens(source):
    """The code with comments and literals blanked (newlines kept, so lines still count),
    the string literals as (start, end, text), and the lines holding an allowing comment."""
    code = []
    literals = []
    allowed = set()
    i, n, line = 0, len(source), 1
    while i < n:
        c = source[i]
        if source.startswith("//", i):
            end = source.find("\n", i)
            end = n if end < 0 else end
            if ALLOWED in source[i:end]:
                allowed.add(line)
            code.append(" " * (end - i))
            i = end
        elif source.startswith("/*", i):
            end = source.find("*/", i + 2)
            end = n if end < 0 else end + 2
            text = source[i:end]
            if ALLOWED in text:
                allowed.add(line)
            code.append("".join(ch if ch == "\n" else " " for ch in text))
            line += text.count("\n")
            i = end
        elif c == '"' or (c == "R" and source.startswith('R"', i) and not prev_word(source, i)):
            start = i
            if c == "R":
                m = re.compile(r'R"([^(\s]{0,16})\(').match(source, i)
                close = source.find(")" + m.group(1) + '"', m.end()) if m else -1
                end = n if close < 0 else close + len(m.group(1)) + 2
                body = source[m.end():close] if m and close >= 0 else ""
            else:
                j = i + 1
                while j < n and source[j] != '"' and source[j] != "\n":
                    j += 2 if source[j] == "\\" else 1
                end = min(j + 1, n)
                body = source[i + 1:end - 1]
            literals.append((start, end, body, line))
            text = source[start:end]
            code.append("".join(ch if ch == "\n" else "S" for ch in text))
            line += text.count("\n")
            i = end
        elif c == "'" and not prev_word(source, i):
            j = i + 1
            while j < n and source[j] != "'" and source[j] != "\n":
                j += 2 if source[j] == "\\" else 1
            code.append(" " * (j + 1 - i))
            i = j + 1
        else:
            if c == "\n":
                line += 1
            code.append(c)
            i += 1
    return "".join(code), literals, allowed


def prev_word(source, i):
    return i > 0 and (source[i - 1].isalnum() or source[i - 1] == "_")


def catalogue_spans(code):
    """The argument lists of the catalogue's calls, as (start, end)."""
    spans = []
    for m in CATALOGUE_CALLS.finditer(code):
        depth, j = 0, m.end() - 1
        while j < len(code):
            if code[j] == "(":
                depth += 1
            elif code[j] == ")":
                depth -= 1
                if depth == 0:
                    break
            j += 1
        spans.append((m.end(), j))
    return spans


def has_letter(text):
    return any(ch.isalpha() for ch in re.sub(r"\\.", "", text))


def check(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        source = f.read()
    code, literals, allowed = tokens(source)
    found = []

    def line_of(pos):
        return code.count("\n", 0, pos) + 1

    for m in CHOOSERS.finditer(code):
        found.append((line_of(m.start()), m.group(1) + " chooses a text by language"))
    for m in LANGUAGE_TEST.finditer(code):
        found.append((line_of(m.start()), "a test of the language number"))

    # Literals written side by side are one; a pair is two of those with only a comma
    # between them.
    merged = []
    for start, end, body, line in literals:
        if merged and code[merged[-1][1]:start].strip() == "":
            merged[-1] = (merged[-1][0], end, merged[-1][2] + body, merged[-1][3])
        else:
            merged.append((start, end, body, line))
    spans = catalogue_spans(code)
    for a, b in zip(merged, merged[1:]):
        if code[a[1]:b[0]].strip() != ",":
            continue
        if not (has_letter(a[2]) and has_letter(b[2])):
            continue
        if any(s <= x[0] and x[1] <= e for s, e in spans for x in (a, b)):
            continue
        lines = set(range(a[3], line_of(b[1]) + 1))
        if lines & allowed:
            continue
        found.append((a[3], 'a pair of texts "%s", "%s"' % (a[2], b[2])))
    return sorted(set(found))


def sources(args):
    for arg in args:
        if os.path.isfile(arg):
            yield arg
            continue
        for root, dirs, files in os.walk(arg):
            dirs.sort()
            for name in sorted(files):
                if name.endswith((".cpp", ".h")):
                    yield os.path.join(root, name)


def main(args):
    if not args:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    status = 0
    for path in sources(args):
        for line, what in check(path):
            print("%s:%d: %s" % (path, line, what))
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
