#!/usr/bin/python3
"""Writes the reading tests' input files with real writers: openpyxl, LibreOffice and iconv.

Run from anywhere with Debian's python3 (python3-openpyxl) and soffice
(libreoffice-calc-nogui) on the path: /usr/bin/python3 make_fixtures.py
"""
import datetime
import os
import shutil
import subprocess
import tempfile
import zipfile

import openpyxl
from openpyxl.styles import Font

HERE = os.path.dirname(os.path.abspath(__file__))


def normalise_zip(path):
    """Fixed entry times, so that re-running the script changes no byte that matters."""
    with zipfile.ZipFile(path) as src:
        entries = [(info, src.read(info.filename)) for info in src.infolist()]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as dst:
        for info, data in entries:
            fixed = zipfile.ZipInfo(info.filename, date_time=(2024, 1, 2, 3, 4, 6))
            fixed.compress_type = zipfile.ZIP_DEFLATED
            dst.writestr(fixed, data)


def openpyxl_workbook():
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "测量"
    ws.append(["组别", "数值", "备注", "通过"])
    ws.append(["对照", 1.5, "a & b <c>", True])
    ws.append(["对照", 0.1 + 0.2, None, False])
    ws.append(["处理", 3, "  空格  ", True])
    ws.append([])
    ws.append(["处理", datetime.date(2024, 1, 2), "=B2*2", None])
    ws["C6"] = "=B2*2"  # a formula without a cached value
    ws["F7"] = 7  # a lone cell further right
    ws["A10"].font = Font(bold=True)  # a styled empty cell: a trailing empty row
    second = wb.create_sheet("第二页")
    for i in range(1, 6):
        second.append([i, i * i])
    path = os.path.join(HERE, "openpyxl.xlsx")
    wb.save(path)
    normalise_zip(path)


# A flat OpenDocument sheet with a rich-text cell (three runs, the middle one bold) and a
# second sheet; LibreOffice turns the runs into a shared string of <r> elements.
FODS = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:office-value="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:automatic-styles>
  <style:style style:name="T1" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
 </office:automatic-styles>
 <office:body><office:spreadsheet>
  <table:table table:name="样品">
   <table:table-row>
    <table:table-cell office:value-type="string"><text:p>基因</text:p></table:table-cell>
    <table:table-cell office:value-type="string"><text:p>Cq</text:p></table:table-cell>
   </table:table-row>
   <table:table-row>
    <table:table-cell office:value-type="string"><text:p>GA<text:span text:style-name="T1">PD</text:span>H</text:p></table:table-cell>
    <table:table-cell office:value-type="float" office:value="18.25"><text:p>18.25</text:p></table:table-cell>
   </table:table-row>
   <table:table-row>
    <table:table-cell office:value-type="string"><text:p>IL6</text:p></table:table-cell>
    <table:table-cell/>
    <table:table-cell office:value-type="boolean" office:boolean-value="true"><text:p>TRUE</text:p></table:table-cell>
   </table:table-row>
  </table:table>
  <table:table table:name="Notes &amp; more">
   <table:table-row>
    <table:table-cell office:value-type="float" office:value="-0.5"><text:p>-0.5</text:p></table:table-cell>
   </table:table-row>
  </table:table>
 </office:spreadsheet></office:body>
</office:document>
"""


def libreoffice_workbook():
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "libreoffice.fods")
        with open(source, "w", encoding="utf-8") as f:
            f.write(FODS)
        subprocess.run(["soffice", "--headless", f"-env:UserInstallation=file://{tmp}/profile",
                        "--convert-to", "xlsx", "--outdir", tmp, source],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        target = os.path.join(HERE, "libreoffice.xlsx")
        shutil.copy(os.path.join(tmp, "libreoffice.xlsx"), target)
        normalise_zip(target)


def gb18030_table():
    text = "分组,浓度（μg/mL）,备注\r\n对照,1.5,𠀀字\r\n处理,2.5,€\r\n"
    converted = subprocess.run(["iconv", "-f", "UTF-8", "-t", "GB18030"], input=text.encode("utf-8"),
                               check=True, capture_output=True).stdout
    with open(os.path.join(HERE, "gb18030.csv"), "wb") as f:
        f.write(converted)


if __name__ == "__main__":
    openpyxl_workbook()
    libreoffice_workbook()
    gb18030_table()
