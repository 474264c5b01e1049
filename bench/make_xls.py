#!/usr/bin/python3
"""Writes the deterministic .xls of the import benchmark with xlwt (Debian's python3-xlwt):
65,000 data rows and a title row, 10 columns of numbers, texts, amounts and dates."""
import datetime
import random
import sys

import xlwt

path = sys.argv[1]
rows = int(sys.argv[2]) if len(sys.argv) > 2 else 65000
rng = random.Random(20261216)
wb = xlwt.Workbook(encoding="utf-8")
ws = wb.add_sheet("数据")
money = xlwt.easyxf(num_format_str="#,##0.00")
day = xlwt.easyxf(num_format_str="yyyy/m/d")
for c in range(10):
    ws.write(0, c, "列%d" % c)
base = datetime.date(1990, 1, 1)
for r in range(1, rows + 1):
    for c in range(10):
        kind = c % 5
        if kind == 0:
            ws.write(r, c, r)
        elif kind in (1, 3):
            ws.write(r, c, "名字%d" % rng.randrange(200000))
        elif kind == 2:
            ws.write(r, c, rng.randrange(100000000) / 100.0, money)
        else:
            ws.write(r, c, base + datetime.timedelta(days=rng.randrange(15000)), day)
wb.save(path)
