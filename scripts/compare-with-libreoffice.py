#!/usr/bin/python3
"""Compares what Tabrimo imports with what LibreOffice shows, over a folder of documents.

    scripts/compare-with-libreoffice.py [CORPUS_DIR] [--show N]

Workbooks (.xls .xlsx .ods): every sheet is exported by LibreOffice as CSV with "save cell
contents as shown", and compared cell by cell with `tabrimo-cli dump --json` (blanks at either
end of a cell are not counted: the import trims them, as a paste does). Word documents: the
words of table 1 in reading order against the body text python-docx reads from the .docx (for a
.doc, from LibreOffice's conversion of it to .docx), as a sequence similarity of words.

Needs LibreOffice (soffice) and python3-docx; neither is installed by the project's scripts.
Prints one line per document and the totals; documents either side cannot read are listed
apart.
"""
import csv
import difflib
import glob
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CLI = os.path.join(HERE, "..", "build", "bin", "tabrimo-cli")


def ours(path):
    out = subprocess.run([CLI, "dump", path, "--json"], capture_output=True, timeout=600)
    if out.returncode != 0:
        return None
    return json.loads(out.stdout.decode("utf-8"))


def soffice(convert_to, path, outdir):
    subprocess.run(["soffice", "--headless", "--convert-to", convert_to, "--outdir", outdir, path],
                   capture_output=True, timeout=600)


def known_difference(ours_text, theirs_text):
    """Where LibreOffice shows a cell otherwise than Excel does (Tabrimo follows Excel), the
    kind of difference; None for a real mismatch."""
    import re
    if re.fullmatch(r"#(VALUE|NAME|MACRO|REF|N/A|DIV/0)[!?]?", theirs_text):
        return "recalculated by LibreOffice (Excel shows the cached result)"
    if (ours_text, theirs_text) in (("TRUE", "1"), ("FALSE", "0")):
        return "booleans as numbers in LibreOffice's text export"
    m1 = re.fullmatch(r"(\d{4})/(\d{1,2})/(\d{1,2})(.*)", ours_text)
    m2 = re.fullmatch(r"(\d{1,2})/(\d{1,2})/(\d{4})(.*)", theirs_text)
    if m1 and m2 and (m1.group(2), m1.group(3), m1.group(1)) == m2.groups()[:3]:
        return "built-in date format: zh-CN yyyy/m/d against LibreOffice's en-US m/d/yyyy"
    if m2 and re.fullmatch(r"\d{4}/\d{1,2}/\d{1,2}.*", ours_text):
        return "serials before 1 March 1900: Excel's leap day 1900-02-29 (LibreOffice has none)"
    t1 = re.fullmatch(r"(.*?)(\d+):(\d\d)(\D*)", ours_text)
    t2 = re.fullmatch(r"(.*?)(\d+):(\d\d)(\D*)", theirs_text)
    if t1 and t2 and t1.group(1) == t2.group(1) and t1.group(4) == t2.group(4):
        a, b = int(t1.group(2)) * 60 + int(t1.group(3)), int(t2.group(2)) * 60 + int(t2.group(3))
        if a - b == 1 or (b - a) % 60 == 59:
            return "seconds rounded (Excel) against truncated (LibreOffice)"
    if ours_text in ("(0.00)", "0.00", "(0)", "0") and theirs_text == "-":
        return "a value next to zero: Excel picks the section by its sign, LibreOffice by its rounding"
    try:
        a, b = float(ours_text), float(theirs_text)
        if len(ours_text) <= 12 and len(theirs_text) > len(ours_text) and abs(a - b) <= abs(b) * 1e-5:
            return "General in 11 characters (Excel) against LibreOffice's 15 digits"
    except ValueError:
        pass
    return None


def workbook(path, tmp):
    mine = ours(path)
    if mine is None:
        return None
    stem = os.path.splitext(os.path.basename(path))[0]
    for f in glob.glob(os.path.join(tmp, "*.csv")):
        os.remove(f)
    soffice("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1", path, tmp)
    sheets = {}
    for f in glob.glob(os.path.join(tmp, stem + "*.csv")):
        name = os.path.basename(f)[len(stem):-4]
        name = name[1:] if name.startswith("-") else name
        with open(f, encoding="utf-8", errors="replace", newline="") as h:
            sheets[name] = list(csv.reader(h))
    if not sheets:
        return None
    equal = total = 0
    samples = []
    explained = {}
    for t in mine["tables"]:
        if t["name"] not in sheets:
            continue
        theirs = sheets[t["name"]]
        rows = max(len(theirs), t["rows"] if t["cells"] else 0)
        for r in range(rows):
            a = t["cells"][r] if r < len(t["cells"]) else []
            b = theirs[r] if r < len(theirs) else []
            for c in range(max(len(a), len(b))):
                x = (a[c] if c < len(a) else "").strip()
                y = (b[c] if c < len(b) else "").strip()
                if not x and not y:
                    continue
                if x == y:
                    equal += 1
                    total += 1
                    continue
                kind = known_difference(x, y)
                if kind:
                    explained[kind] = explained.get(kind, 0) + 1
                    continue
                total += 1
                if len(samples) < 3:
                    samples.append((t["name"], r, c, x, y))
    return equal, total, samples, explained


def docx_words(path):
    # Every paragraph of the body in document order (in tables and content controls too), but
    # not those of text boxes, which are not part of the body text. A paragraph's text is all
    # of its text runs, those of hyperlinks included (python-docx's Paragraph.text leaves them
    # out, Word shows them).
    import docx
    w = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
    d = docx.Document(path)
    words = []
    for p in d.element.body.iter(w + "p"):
        if any(a.tag == w + "txbxContent" for a in p.iterancestors()):
            continue
        text = []
        for node in p.iter(w + "t", w + "tab", w + "br"):
            if any(a.tag == w + "p" and a is not p for a in node.iterancestors()):
                continue  # a paragraph nested in this one (a text box) counts on its own
            text.append(node.text or "" if node.tag == w + "t" else " ")
        words.extend("".join(text).replace(",", " ").split())
    return words


def word(path, tmp):
    mine = ours(path)
    if mine is None:
        return None
    target = path
    if path.lower().endswith(".doc"):
        for f in glob.glob(os.path.join(tmp, "*.docx")):
            os.remove(f)
        soffice("docx", path, tmp)
        converted = glob.glob(os.path.join(tmp, "*.docx"))
        if not converted:
            return None
        target = converted[0]
    try:
        theirs = docx_words(target)
    except Exception:
        return None
    t = mine["tables"][0]
    words = []
    for row in t["cells"]:
        for cell in row:
            words.extend(cell.replace(",", " ").split())
    return difflib.SequenceMatcher(None, words, theirs, autojunk=False).ratio()


def main():
    corpus = sys.argv[1] if len(sys.argv) > 1 and not sys.argv[1].startswith("--") else os.path.join(HERE, "..", "..", "shared", "corpus")
    equal = total = 0
    explained = {}
    unread = []
    word_scores = []
    with tempfile.TemporaryDirectory() as tmp:
        for path in sorted(glob.glob(os.path.join(corpus, "**", "*"), recursive=True)):
            if "/broken/" in path or not os.path.isfile(path):
                continue
            ext = os.path.splitext(path)[1].lower()
            rel = os.path.relpath(path, corpus)
            if ext in (".xls", ".xlsx", ".ods"):
                r = workbook(path, tmp)
                if r is None:
                    unread.append(rel)
                    continue
                e, n, samples, known = r
                equal += e
                total += n
                for k, v in known.items():
                    explained[k] = explained.get(k, 0) + v
                print(f"{rel}\t{e}/{n}" + "".join(f"\n    {s[0]}!R{s[1]}C{s[2]}: ours {s[3]!r} theirs {s[4]!r}" for s in samples))
            elif ext in (".doc", ".docx"):
                score = word(path, tmp)
                if score is None:
                    unread.append(rel)
                    continue
                word_scores.append((score, rel))
                print(f"{rel}\t{score:.3f}")
    print(f"\nworkbook cells equal: {equal}/{total} = {100.0 * equal / max(total, 1):.2f} %")
    for kind, count in sorted(explained.items(), key=lambda kv: -kv[1]):
        print(f"  not counted, LibreOffice differs from Excel: {count} cells, {kind}")
    if word_scores:
        below = [f"{r} ({s:.3f})" for s, r in word_scores if s < 0.97]
        print(f"word documents: {len(word_scores)}, lowest similarity {min(word_scores)[0]:.3f}, below 0.97: {', '.join(below) or 'none'}")
    print(f"not read by one side: {', '.join(unread) or 'none'}")


if __name__ == "__main__":
    main()
