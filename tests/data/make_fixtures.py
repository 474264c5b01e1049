#!/usr/bin/python3
"""Writes the small import fixtures with other tools than Tabrimo's own writers.

Needs Debian's python3-openpyxl, python3-xlwt and python3-docx. The files are committed; run
this again only to change them: /usr/bin/python3 tests/data/make_fixtures.py
"""
import datetime
import os

import openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "import")


def basic_xlsx():
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "名单"
    ws.append(["姓名", "金额", "比例", "日期", "身份证号", "备注", "数量"])
    ws.append(["张三", 1234.5, 0.256, datetime.date(2012, 9, 14), "330106200202034898", " 前后有空格 ", 12])
    ws.append(["李四", -3.14159, 1, datetime.date(2020, 1, 1), "32057119600818222X", "含,逗号\t制表", 0.1])
    ws.append(["王　五", 1e16, 0.5, datetime.datetime(2021, 3, 5, 14, 30), "", "换行\n第二行", True])
    ws["B2"].number_format = "#,##0.00"
    ws["B3"].number_format = "0.00"
    ws["C2"].number_format = "0%"
    ws["C3"].number_format = "0.00%"
    ws["D2"].number_format = "yyyy/m/d"
    ws["D3"].number_format = 'yyyy"年"m"月"d"日"'
    ws["D4"].number_format = "yyyy-mm-dd hh:mm"
    ws.merge_cells("F5:G5")
    ws["F5"] = "合并"
    empty = wb.create_sheet("空表")
    hidden = wb.create_sheet("隐藏")
    hidden.sheet_state = "hidden"
    hidden["A1"] = "藏起来的表"
    offset = wb.create_sheet("不从A1开始")
    offset["C3"] = "左上"
    offset["E6"] = "右下"
    wb.save(os.path.join(HERE, "basic.xlsx"))


def many_sheets_xlsx():
    wb = openpyxl.Workbook()
    wb.active.title = "S1"
    wb.active["A1"] = "表1"
    for i in range(2, 13):
        ws = wb.create_sheet("S%d" % i)
        ws["A1"] = "表%d" % i
    wb.save(os.path.join(HERE, "twelve-sheets.xlsx"))


def date1904_xlsx():
    wb = openpyxl.Workbook()
    wb.epoch = CALENDAR_MAC_1904
    ws = wb.active
    ws["A1"] = "日期"
    ws["A2"] = datetime.date(2012, 9, 14)
    ws["A2"].number_format = "yyyy/m/d"
    wb.save(os.path.join(HERE, "date1904.xlsx"))
    # Excel 2010 and later add an extension workbookPr of their own, without date1904.
    rewrite_part(os.path.join(HERE, "date1904.xlsx"), os.path.join(HERE, "date1904-ext.xlsx"), "xl/workbook.xml",
                 lambda xml: xml.replace("</workbook>",
                                         '<extLst><ext uri="{140A7094-0E35-4892-8432-C4D2E57EDEB5}" '
                                         'xmlns:x15="http://schemas.microsoft.com/office/spreadsheetml/2010/11/main">'
                                         '<x15:workbookPr chartTrackingRefBase="1"/></ext></extLst></workbook>'))


def rewrite_part(source, target, part, change):
    import zipfile
    with zipfile.ZipFile(source) as zin, zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as zout:
        for item in zin.infolist():
            data = zin.read(item.filename)
            if item.filename == part:
                data = change(data.decode("utf-8")).encode("utf-8")
            zout.writestr(item, data)


def typed_cells_xlsx():
    # ISO 8601 date cells (t="d") and a text cell under a format with a text section.
    import re
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "类型"
    ws.append(["日期", "时刻", "姓名"])
    ws.append([1, 2, "Bob"])
    ws["A2"].number_format = "yyyy-mm-dd hh:mm:ss"
    ws["C2"].number_format = '"Name: "@'
    plain = os.path.join(HERE, "typed-cells.tmp.xlsx")
    wb.save(plain)

    def iso(xml):
        xml = re.sub(r'<c r="A2" s="(\d+)" t="n"><v>1</v></c>', r'<c r="A2" s="\1" t="d"><v>2009-05-07T11:01:02</v></c>', xml)
        return re.sub(r'<c r="B2" t="n"><v>2</v></c>', r'<c r="B2" t="d"><v>2009-05-07</v></c>', xml)
    rewrite_part(plain, os.path.join(HERE, "typed-cells.xlsx"), "xl/worksheets/sheet1.xml", iso)
    os.remove(plain)


def merged_cells():
    # Cells hidden under a merged range still hold text in the file; only the top-left one shows.
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "合并"
    ws.append(["标题", "隐藏一", "可见"])
    ws.append(["隐藏二", "隐藏三", "x"])
    plain = os.path.join(HERE, "merged.tmp.xlsx")
    wb.save(plain)
    rewrite_part(plain, os.path.join(HERE, "merged.xlsx"), "xl/worksheets/sheet1.xml",
                 lambda xml: xml.replace("</sheetData>", '</sheetData><mergeCells count="1"><mergeCell ref="A1:B2"/></mergeCells>'))
    os.remove(plain)

    import xlwt
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("合并", cell_overwrite_ok=True)
    sheet.write_merge(0, 1, 0, 1, "标题")
    sheet.write(0, 1, "隐藏一")
    sheet.write(1, 0, "隐藏二")
    sheet.write(1, 1, "隐藏三")
    sheet.write(0, 2, "可见")
    sheet.write(1, 2, "x")
    book.save(os.path.join(HERE, "merged.xls"))


def late_start_xlsx():
    # Content only from the fifth row on: loaded, but not ticked by the content test.
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "迟"
    ws["A5"] = "内容"
    wb.save(os.path.join(HERE, "late-start.xlsx"))


def basic_xls():
    import xlwt
    wb = xlwt.Workbook(encoding="utf-8")
    ws = wb.add_sheet("名单")
    money = xlwt.easyxf(num_format_str="#,##0.00")
    day = xlwt.easyxf(num_format_str="yyyy/m/d")
    chinese_day = xlwt.easyxf(num_format_str='yyyy"年"m"月"d"日"')
    for c, title in enumerate(["姓名", "金额", "日期", "身份证号", "备注", "数量"]):
        ws.write(0, c, title)
    ws.write(1, 0, "张三")
    ws.write(1, 1, 1234.5, money)
    ws.write(1, 2, datetime.date(2012, 9, 14), day)
    ws.write(1, 3, "330106200202034898")
    ws.write(1, 4, " 前后有空格 ")
    ws.write(1, 5, 12)
    ws.write(2, 0, "李四")
    ws.write(2, 1, -3.14159)
    ws.write(2, 2, datetime.date(2020, 1, 1), chinese_day)
    ws.write(2, 4, "含,逗号")
    ws.write(2, 5, True)
    ws.write(3, 0, "王五")
    ws.write(3, 5, xlwt.Formula("F2*2"))
    wb.add_sheet("空表")
    wb.save(os.path.join(HERE, "basic.xls"))


def basic_docx():
    import docx
    d = docx.Document()
    d.add_paragraph("人员名单")
    d.add_paragraph("姓名\t电话,备注")
    table = d.add_table(rows=3, cols=2)
    cells = [("姓名", "单位"), ("张三", "甲,乙公司"), ("李四", "")]
    for r, row in enumerate(cells):
        for c, text in enumerate(row):
            table.cell(r, c).text = text
    table.cell(2, 1).add_paragraph("第二段")
    p = d.add_paragraph("第一行")
    p.add_run().add_break()
    p.add_run("第二行")
    d.save(os.path.join(HERE, "basic.docx"))


def word_edges_docx():
    import docx
    from docx.shared import Cm
    d = docx.Document()
    # Tab-stop definitions in the paragraph's properties are no TABs of the text.
    p = d.add_paragraph("姓名")
    p.paragraph_format.tab_stops.add_tab_stop(Cm(3))
    p.paragraph_format.tab_stops.add_tab_stop(Cm(6))
    # A line further down with more pieces than the first twenty lines.
    for i in range(22):
        d.add_paragraph("行%d" % i)
    d.add_paragraph("甲,乙,丙,丁")
    d.save(os.path.join(HERE, "word-edges.docx"))
    docx.Document().save(os.path.join(HERE, "empty.docx"))


def text_files():
    rows = '姓名,备注\r\n张三,"含,逗号"\r\n李四,"两行\r\n文字"\r\n"王""五",\r\n'
    with open(os.path.join(HERE, "gbk.csv"), "wb") as f:
        f.write(rows.encode("gb18030"))
    with open(os.path.join(HERE, "tabs.txt"), "wb") as f:
        f.write("\ufeff姓名\t电话\n张三\t123,456\n".encode("utf-8"))


if __name__ == "__main__":
    os.makedirs(HERE, exist_ok=True)
    basic_xlsx()
    many_sheets_xlsx()
    date1904_xlsx()
    late_start_xlsx()
    typed_cells_xlsx()
    merged_cells()
    text_files()
    basic_xls()
    basic_docx()
    word_edges_docx()
