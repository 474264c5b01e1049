#!/usr/bin/env python3
"""Writes src/core/text/codepagedata.cpp: the code pages of old documents as tables of our own,
taken once from glibc's iconv on Linux, so that every system converts them alike (Windows has no
iconv, and wine's converter has no GB18030). The tables hold exactly what iconv does with every
one- and two-byte sequence (every four-byte one for GB18030), what it composes (CP1255, CP1258)
and how it encodes every character of the Basic Multilingual Plane; tests/text/codepage_test.cpp
checks them against iconv again on every Linux test run.

    scripts/make-codepage-tables.py [OUTPUT]
"""
import ctypes
import ctypes.util
import os
import platform
import sys

libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
libc.iconv_open.restype = ctypes.c_void_p
libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
libc.iconv.restype = ctypes.c_size_t
libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t),
                       ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t)]
libc.iconv_close.argtypes = [ctypes.c_void_p]
libc.gnu_get_libc_version.restype = ctypes.c_char_p
FAIL = ctypes.c_size_t(-1).value
NONE = 0xFFFF  # no character: a byte or cell that is not a whole sequence of its own
NO_RUN = 0xFFFFFFFF  # four-byte sequences that are no character (some are U+FFFF)


class Converter:
    def __init__(self, to, frm):
        self.cd = libc.iconv_open(to.encode(), frm.encode())
        if self.cd in (None, FAIL):
            raise SystemExit(f"iconv knows no {frm} -> {to}")
        self.out = ctypes.create_string_buffer(256)

    def __call__(self, data):
        """The converted bytes, or None when iconv refuses any of them or stops short."""
        libc.iconv(self.cd, None, None, None, None)
        src = ctypes.c_char_p(data)
        left = ctypes.c_size_t(len(data))
        dst = ctypes.c_char_p(ctypes.addressof(self.out))
        room = ctypes.c_size_t(len(self.out))
        if libc.iconv(self.cd, ctypes.byref(src), ctypes.byref(left), ctypes.byref(dst), ctypes.byref(room)) == FAIL:
            return None
        # Flush what a stateful converter holds back (CP1255 and CP1258 wait for a combining mark).
        if libc.iconv(self.cd, None, None, ctypes.byref(dst), ctypes.byref(room)) == FAIL:
            return None
        return self.out.raw[:len(self.out) - room.value]


def decoder(name):
    conv = Converter("UTF-32LE", name)

    def decode(data):
        out = conv(data)
        if out is None:
            return None
        return [int.from_bytes(out[i:i + 4], "little") for i in range(0, len(out), 4)]
    return decode


def encoder(name):
    conv = Converter(name, "UTF-32LE")
    return lambda cp: conv(cp.to_bytes(4, "little"))


# Canonical glibc name, then the other names that open the same converter, then the table whose
# cells a double-byte table shares (its own cells are stored as differences from it).
SINGLE = [
    ("CP437", ["IBM437", "437"]), ("CP737", []), ("CP775", ["IBM775"]), ("CP850", ["IBM850", "850"]),
    ("CP852", ["IBM852", "852"]), ("CP855", ["IBM855", "855"]), ("CP857", ["IBM857", "857"]),
    ("CP858", ["IBM858"]), ("CP860", ["IBM860", "860"]), ("CP861", ["IBM861", "861"]),
    ("CP862", ["IBM862", "862"]), ("CP863", ["IBM863", "863"]), ("CP864", ["IBM864", "864"]),
    ("CP865", ["IBM865", "865"]), ("CP866", ["IBM866", "866"]), ("CP869", ["IBM869", "869"]),
    ("CP874", ["WINDOWS-874"]),
] + [(f"CP{n}", [f"WINDOWS-{n}"] + (["MS-ANSI"] if n == 1252 else [])) for n in range(1250, 1259)] + [
    ("MACINTOSH", ["MAC", "CSMACINTOSH"]), ("MAC-CYRILLIC", []), ("CP10007", []),
    ("MAC-CENTRALEUROPE", []), ("MAC-IS", []), ("MAC-UK", ["MACCYRILLIC"]),
] + [(f"ISO-8859-{n}", [f"ISO8859-{n}", f"ISO_8859-{n}"] + ([f"LATIN{n}", f"L{n}"] if n <= 4 else []))
     for n in (1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16)] + [
    ("KOI8-R", []), ("KOI8-U", []), ("ASCII", ["US-ASCII", "ANSI_X3.4-1968", "CP367", "US"]),
]
DOUBLE = [
    ("GB18030", [], None), ("GBK", ["CP936", "MS936", "WINDOWS-936"], "GB18030"),
    ("EUC-CN", ["GB2312", "EUCCN", "CSGB2312"], "GB18030"),
    ("BIG5", ["BIG-5", "BIG-FIVE", "BIGFIVE", "CN-BIG5", "CP950", "CSBIG5"], None),
    ("SJIS", ["SHIFT_JIS", "SHIFT-JIS", "MS_KANJI", "CSSHIFTJIS"], None), ("CP932", ["WINDOWS-31J"], "SJIS"),
    ("UHC", ["CP949"], None), ("EUC-KR", ["EUCKR", "CSEUCKR"], "UHC"),
]


def singles_of(decode):
    out = []
    for b in range(256):
        r = decode(bytes([b]))
        if r == [NONE]:
            raise SystemExit(f"{b:02x} is U+FFFF, which the tables take for no character")
        out.append(r[0] if r and len(r) == 1 else NONE)
    return out


def known(name):
    cd = libc.iconv_open(b"UTF-32LE", name.encode())
    if cd in (None, FAIL):
        return False
    libc.iconv_close(cd)
    return True


def check_aliases(name, aliases, probe):
    """Drops the names iconv does not know; stops when one it knows is another converter."""
    aliases[:] = [a for a in aliases if known(a)]
    reference = decoder(name)
    for alias in aliases:
        other = decoder(alias)
        for data in probe:
            if other(data) != reference(data):
                raise SystemExit(f"{alias} is not the same as {name} for {data.hex()}")


def compositions_of(decode, singles):
    """(base, mark, composed) that iconv makes of two characters, also of a composed one and a
    further mark; and whether a composed character takes a further mark at all (CP1255's do,
    CP1258's do not, even where the same character written as one byte would)."""
    found = {}
    for a in range(256):
        if singles[a] == NONE:
            continue
        for b in range(256):
            if singles[b] == NONE:
                continue
            r = decode(bytes([a, b]))
            if r != [singles[a], singles[b]]:
                if r is None or len(r) != 1:
                    raise SystemExit(f"unexpected {bytes([a, b]).hex()} -> {r}")
                found[(singles[a], singles[b])] = (r[0], bytes([a, b]))
    frontier = list(found.items())
    chained = False
    while frontier:
        following = []
        for (_, _), (composed, seq) in frontier:
            for c in range(256):
                if singles[c] == NONE:
                    continue
                r = decode(seq + bytes([c]))
                if r is not None and r != [composed, singles[c]]:
                    if len(r) != 1:
                        raise SystemExit(f"unexpected {(seq + bytes([c])).hex()} -> {r}")
                    key = (composed, singles[c])
                    chained = True
                    if key not in found:
                        found[key] = (r[0], seq + bytes([c]))
                        following.append((key, found[key]))
        frontier = following
    return sorted((base, mark, composed) for (base, mark), (composed, _) in found.items()), chained


def encodings_of(name, last):
    encode = encoder(name)
    out = {}
    for cp in range(last + 1):
        if 0xD800 <= cp <= 0xDFFF:
            continue
        out[cp] = encode(cp)
    return out


def double_cells(decode, singles):
    """Every two-byte sequence iconv reads as one character: {(lead << 8) | trail: code point}."""
    cells = {}
    for lead in range(0x80, 0x100):
        if singles[lead] != NONE:
            # A byte that stands alone is never the first of two: checked rather than assumed.
            for trail in range(256):
                r = decode(bytes([lead, trail]))
                if r is not None and (len(r) != 2 or r[0] != singles[lead]):
                    raise SystemExit(f"{lead:02x}{trail:02x} is not two characters")
            continue
        for trail in range(256):
            r = decode(bytes([lead, trail]))
            if r is None:
                continue
            if len(r) != 1 or r[0] == NONE:
                raise SystemExit(f"{lead:02x}{trail:02x} -> {r}")
            cells[(lead << 8) | trail] = r[0]
    return cells


def gb18030_four(decode):
    """Runs of the four-byte sequences by their linear index: [(first index, first code point or
    NO_RUN)], each run going on to the next."""
    runs = []
    index = 0
    for b1 in range(0x81, 0xFF):
        for b2 in range(0x30, 0x3A):
            for b3 in range(0x81, 0xFF):
                for b4 in range(0x30, 0x3A):
                    r = decode(bytes([b1, b2, b3, b4]))
                    cp = r[0] if r and len(r) == 1 else NO_RUN
                    if r is not None and len(r) != 1:
                        raise SystemExit(f"four bytes to {r}")
                    if runs and ((runs[-1][1] == NO_RUN and cp == NO_RUN)
                                 or (runs[-1][1] != NO_RUN and cp != NO_RUN
                                     and cp == runs[-1][1] + index - runs[-1][0])):
                        pass
                    else:
                        runs.append((index, cp))
                    index += 1
    runs.append((index, NO_RUN))
    return runs


def runs_of(items):
    """[(code, code point)] sorted by code as runs (code, code point, count) of consecutive codes
    with consecutive code points (or all NONE)."""
    runs = []
    for code, cp in items:
        if runs:
            c0, p0, n = runs[-1]
            if code == c0 + n and ((p0 == NONE and cp == NONE) or (p0 != NONE and cp == p0 + n)):
                runs[-1] = (c0, p0, n + 1)
                continue
        runs.append((code, cp, 1))
    return runs


def character(cp):
    """One code point for a C++ string literal: as UTF-8 when printable, else escaped."""
    ch = chr(cp)
    if cp == NONE or cp < 0x20 or 0x7F <= cp < 0xA0 or cp in (0x22, 0x5C, 0x3F) \
            or 0xE000 <= cp <= 0xF8FF or cp in (0x2028, 0x2029, 0xFEFF) or not ch.isprintable():
        return "".join(f"\\{b:03o}" for b in ch.encode("utf-8"))
    return ch


def literal(cps):
    """A C++ string literal of the code points, one character each."""
    return '"' + "".join(character(cp) for cp in cps) + '"'


def row_literal(cps):
    """A row of two-byte cells, which are never ASCII: a character per cell, but "12g" for twelve
    cells that are no character and "12r" for the twelve code points after the last one."""
    out = []
    i = 0
    while i < len(cps):
        cp = cps[i]
        if cp < 0x80:
            raise SystemExit(f"a two-byte cell is ASCII: {cp:#x}")
        j = i
        if cp == NONE:
            while j < len(cps) and cps[j] == NONE:
                j += 1
            out.append(f"{j - i}g")
            i = j
            continue
        out.append(character(cp))
        j = i + 1
        while j < len(cps) and cps[j] != NONE and cps[j] == cps[j - 1] + 1:
            j += 1
        if j - i - 1 >= 2:
            out.append(f"{j - i - 1}r")
            i = j
        else:
            i += 1
    return '"' + "".join(out) + '"'


def main():
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "src", "core", "text", "codepagedata.cpp")
    version = libc.gnu_get_libc_version().decode()
    lines = []
    emit = lines.append
    emit(f"// The code pages of old documents, as glibc {version}'s iconv converts them. Written by")
    emit("// scripts/make-codepage-tables.py; do not edit (run it again). tests/text/codepage_test.cpp")
    emit("// compares every table with iconv on Linux.")
    emit("")
    emit('#include "text/codepagedata.h"')
    emit("")
    emit("namespace tabrimo::codepages")
    emit("{")
    emit("// clang-format off")
    tables = []
    pair_probe = [bytes([a, b]) for a in range(0x80, 0x100) for b in range(0x20, 0x100, 3)]

    for name, aliases in SINGLE:
        decode = decoder(name)
        singles = singles_of(decode)
        check_aliases(name, aliases, [bytes([b]) for b in range(256)] + pair_probe[::7])
        comps, chained = compositions_of(decode, singles)
        tables.append(dict(name=name, aliases=aliases, singles=singles, comps=comps, chained=chained, base=None,
                           cells={}))
        print(f"{name}: {sum(s != NONE for s in singles)} bytes, {len(comps)} compositions", file=sys.stderr)

    by_name = {}
    for name, aliases, base in DOUBLE:
        decode = decoder(name)
        singles = singles_of(decode)
        check_aliases(name, aliases, [bytes([b]) for b in range(256)] + pair_probe)
        cells = double_cells(decode, singles)
        t = dict(name=name, aliases=aliases, singles=singles, comps=[], chained=False, base=base, cells=cells)
        if name == "GB18030":
            t["four"] = gb18030_four(decode)
        tables.append(t)
        by_name[name] = t
        print(f"{name}: {len(cells)} two-byte characters", file=sys.stderr)

    # How iconv encodes each character of the BMP, against what the tables decode to it.
    for t in tables:
        # GB18030 holds all of Unicode; the others only characters of the BMP.
        encoded = encodings_of(t["name"], 0x10FFFF if "four" in t else 0xFFFF)
        first = {}
        for b in range(256):
            if t["singles"][b] != NONE:
                first.setdefault(t["singles"][b], bytes([b]))
        for code in sorted(t["cells"]):
            first.setdefault(t["cells"][code], code.to_bytes(2, "big"))
        if "four" in t:
            runs = t["four"]
            for (i0, p0), (i1, _) in zip(runs, runs[1:]):
                if p0 == NO_RUN:
                    continue
                for k in range(i1 - i0):
                    i = i0 + k
                    b = bytes([0x81 + i // 12600, 0x30 + i // 1260 % 10, 0x81 + i // 10 % 126, 0x30 + i % 10])
                    first.setdefault(p0 + k, b)
        extras = []
        for cp, want in encoded.items():
            if first.get(cp) != want:
                if want is not None and len(want) > 4:
                    raise SystemExit(f"{t['name']}: U+{cp:04X} encodes to {want.hex()}")
                extras.append((cp, want))
        t["extras"] = extras
        print(f"{t['name']}: {len(extras)} characters encode otherwise", file=sys.stderr)

    def array(kind, name, items, per_line):
        emit(f"const {kind} {name}[] = {{")
        for i in range(0, len(items), per_line):
            emit("    " + " ".join(items[i:i + per_line]))
        emit("};")

    for t in tables:
        ident = "k" + "".join(ch for ch in t["name"].title() if ch.isalnum())
        t["ident"] = ident
        emit("")
        emit(f"// {t['name']}")
        emit(f"const char *const {ident}Singles = {literal(t['singles'])};")
        if t["comps"]:
            array("Composition", f"{ident}Compositions",
                  [f"{{0x{a:X}, 0x{b:X}, 0x{c:X}}}," for a, b, c in t["comps"]], 4)
        if t["extras"]:
            items = []
            for cp, want in t["extras"]:
                if want is None:
                    items.append(f"{{0x{cp:X}, 0, 0}},")
                else:
                    items.append(f"{{0x{cp:X}, 0x{int.from_bytes(want, 'big'):X}, {len(want)}}},")
            array("Encoding", f"{ident}Encodings", items, 6)
        if t["cells"]:
            leads = sorted({c >> 8 for c in t["cells"]})
            trails = sorted({c & 0xFF for c in t["cells"]})
            t["range"] = (leads[0], leads[-1], trails[0], trails[-1])
            if t["base"] is None:
                width = trails[-1] - trails[0] + 1
                rows = []
                for lead in range(leads[0], leads[-1] + 1):
                    rows.append(row_literal([t["cells"].get((lead << 8) | trail, NONE)
                                         for trail in range(trails[0], trails[0] + width)]) + ",")
                array("char *const", f"{ident}Rows", rows, 1)
            else:
                base = by_name[t["base"]]["cells"]
                codes = sorted(set(base) | set(t["cells"]))
                lf, ll, tf, tl = t["range"]
                diff = [(c, t["cells"].get(c, NONE)) for c in codes
                        if lf <= c >> 8 <= ll and tf <= (c & 0xFF) <= tl and t["cells"].get(c, NONE) != base.get(c, NONE)]
                t["diff"] = runs_of(diff)
                array("Run", f"{ident}Differences",
                      [f"{{0x{c:X}, 0x{p:X}, {n}}}," for c, p, n in t["diff"]], 4)
        if "four" in t:
            array("FourByteRun", f"{ident}FourBytes", [f"{{{i}, 0x{p:X}}}," for i, p in t["four"]], 6)

    emit("")
    emit("const TableData kTables[] = {")
    for t in tables:
        ident = t["ident"]
        names = "\\000".join([t["name"]] + t["aliases"])
        fields = [f'"{names}\\000"', f"{ident}Singles"]
        if t["cells"]:
            lf, ll, tf, tl = t["range"]
            fields.append(f"0x{lf:X}, 0x{ll:X}, 0x{tf:X}, 0x{tl:X}")
            if t["base"] is None:
                fields.append(f"{ident}Rows, nullptr, 0")
            else:
                fields.append(f"nullptr, {ident}Differences, std::size({ident}Differences)")
        else:
            fields.append("0, 0, 0, 0, nullptr, nullptr, 0")
        base = f'"{t["base"]}"' if t["base"] else "nullptr"
        fields.append(base)
        fields.append(f"{ident}Compositions, std::size({ident}Compositions), {str(t['chained']).lower()}"
                      if t["comps"] else "nullptr, 0, false")
        fields.append(f"{ident}Encodings, std::size({ident}Encodings)" if t["extras"] else "nullptr, 0")
        fields.append(f"{ident}FourBytes, std::size({ident}FourBytes)" if "four" in t else "nullptr, 0")
        emit("    {" + ", ".join(fields) + "},")
    emit("};")
    emit("const std::size_t kTableCount = std::size(kTables);")
    emit("// clang-format on")
    emit("} // namespace tabrimo::codepages")
    with open(target, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    print(f"wrote {target}: {os.path.getsize(target)} bytes", file=sys.stderr)


if __name__ == "__main__":
    if platform.system() != "Linux":
        raise SystemExit("the tables are taken from glibc's iconv: run this on Linux")
    main()
