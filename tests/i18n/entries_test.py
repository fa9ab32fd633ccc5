#!/usr/bin/env python3
"""The menu entries and the AppStream data as the build made them from the catalogues.

    entries_test.py LOCALE_DIR CODES DESKTOP_ENTRY... METAINFO

LOCALE_DIR holds the compiled catalogues (CODE.mo), CODES their codes joined by ";". Each
file must be valid (desktop-file-validate, appstreamcli validate), keep its English texts,
and carry every translation its catalogues have of them, and no other: Name[pl]=... in
the entry's group, <summary xml:lang="pl"> beside the summary. An entry still holding the
install-time places (@EXEC@) is checked with them filled in.
"""
import gettext
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

DESKTOP_KEYS = ("Name", "GenericName", "Comment", "Keywords")
METAINFO_TAGS = ("name", "summary", "keyword")
XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"

failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text, file=sys.stderr)


def translations(locale_dir, codes):
    """Each language's translated texts: {code: {english: translation}}."""
    found = {}
    for code in codes:
        with open(os.path.join(locale_dir, code + ".mo"), "rb") as f:
            catalog = gettext.GNUTranslations(f)._catalog
        found[code] = {k: v for k, v in catalog.items() if isinstance(k, str) and k}
    return found


def groups(path):
    """The entry's groups in order: [(header, [(key, locale or None, value)])]."""
    result = []
    with open(path, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if not line or line.startswith("#"):
                continue
            if line.startswith("["):
                result.append((line, []))
                continue
            m = re.match(r"^([A-Za-z0-9-]+)(?:\[([^]]+)\])?=(.*)$", line)
            if not m:
                fail("%s: not an entry line: %r" % (path, line))
                continue
            result[-1][1].append((m.group(1), m.group(2), m.group(3)))
    return result


def check_desktop(path, texts):
    filled = path
    with open(path, encoding="utf-8") as f:
        content = f.read()
    if "@EXEC@" in content:
        tmp = tempfile.NamedTemporaryFile("w", suffix=".desktop", delete=False, encoding="utf-8")
        tmp.write(content.replace("@EXEC@", "/usr/bin/halvicor2").replace("@PATH@", "/tmp"))
        tmp.close()
        filled = tmp.name
    run = subprocess.run(["desktop-file-validate", filled], capture_output=True, text=True)
    if run.returncode != 0 or "error" in run.stdout:
        fail("%s: desktop-file-validate: %s" % (path, run.stdout + run.stderr))
    if filled != path:
        os.unlink(filled)
    for header, lines in groups(path):
        english = {k: v for k, loc, v in lines if loc is None and k in DESKTOP_KEYS}
        localized = {(k, loc): v for k, loc, v in lines if loc is not None}
        for key, text in english.items():
            for code, catalog in texts.items():
                want = catalog.get(text)
                got = localized.pop((key, code), None)
                if got != want:
                    fail("%s %s: %s[%s] is %r, the catalogue has %r" %
                         (path, header, key, code, got, want))
        for (key, loc), v in localized.items():
            fail("%s %s: %s[%s]=%s has no English text or catalogue" % (path, header, key, loc, v))


def check_metainfo(path, texts):
    run = subprocess.run(["appstreamcli", "validate", "--no-net", path], capture_output=True,
                         text=True)
    if run.returncode != 0:
        fail("%s: appstreamcli validate: %s" % (path, run.stdout + run.stderr))
    root = ET.parse(path).getroot()
    parents = {c: p for p in root.iter() for c in p}
    checked = 0
    for element in root.iter():
        if element.tag not in METAINFO_TAGS or XML_LANG in element.attrib:
            continue
        checked += 1
        siblings = list(parents[element])
        at = siblings.index(element)
        # msgfmt puts the translations right after the English element.
        following = {}
        for s in siblings[at + 1:]:
            if s.tag != element.tag or XML_LANG not in s.attrib:
                break
            following[s.attrib[XML_LANG]] = s.text
        for code, catalog in texts.items():
            want = catalog.get(element.text)
            got = following.pop(code, None)
            if got != want:
                fail("%s: <%s xml:lang=%r> is %r, the catalogue has %r for %r" %
                     (path, element.tag, code, got, want, element.text))
        for code, v in following.items():
            fail("%s: <%s xml:lang=%r>%s</%s> has no catalogue" % (path, element.tag, code, v,
                                                                 element.tag))
    if checked < 3:
        fail("%s: only %d texts to translate" % (path, checked))


def main(args):
    locale_dir, codes, files = args[0], [c for c in args[1].split(";") if c], args[2:]
    texts = translations(locale_dir, codes)
    for path in files:
        if path.endswith(".xml"):
            check_metainfo(path, texts)
        else:
            check_desktop(path, texts)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
