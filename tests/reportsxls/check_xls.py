#!/usr/bin/python3
"""Reads back a workbook written by test_reportsxls and checks it.

usage: check_xls.py CASE WORKBOOK EXTRA
  EXTRA is the PNG the report placed (report cases) or a JSON list of expected texts ("strings").

Cells, formats, colours and widths are read with xlrd (formatting_info=True); the record layout,
the shared string table's CONTINUE splitting, EXTSST and the drawing records are parsed here, because
xlrd does not check them.
"""
import json
import struct
import sys

import re
import xlrd
from xlrd import compdoc

MAX_BODY = 8224
FAIL = []


def expect(cond, what):
    if not cond:
        FAIL.append(what)


# ---------------------------------------------------------------- expected report contents

# Format of a sample cell: None (the default cell XF), or the palette colour of font and pattern.
ALARM, TEMP, HUMI = 10, 17, 12
SPACES = "    "

EN_LABELS = ["Type", "User Information", "Number", "Record Interval", "Startup delay",
             "Record item count"]
ZH_LABELS = ["型号", "用户信息", "编号", "记录间隔", "启动延时时间", "数据总数"]


def en_temp(unit):
    return ["Temperature Maximum " + unit, "Temperature Mimumum " + unit,
            "Temperature Average " + unit, "Temperature Upper Limit " + unit,
            "Temperature Lower Limit " + unit]


def zh_temp(unit):
    return ["温度最大值 " + unit, "温度最小值 " + unit, "温度平均值 " + unit,
            "温度报警上限 " + unit, "温度报警下限 " + unit]


EN_HUMI = ["Maximum Humidity %RH", "Mimumum Humidity %RH", "Average Humidity %RH",
           "Humidity Upper Limit %RH", "Humidity Lower Limit %RH"]
ZH_HUMI = ["湿度最大值 %RH", "湿度最小值 %RH", "湿度平均值 %RH", "湿度报警上限 %RH",
           "湿度报警下限 %RH"]
EN_TIMES = ["Start Time", "Stop Time", "Time Format", "Temperature Unit"]
ZH_TIMES = ["起始时间", "结束时间", "时间格式", "温度单位"]


def summary(zh, unit, values):
    """Rows 1 to 20 as (label, value); value None = the cell stays empty."""
    labels = (ZH_LABELS + zh_temp(unit) + ZH_HUMI + ZH_TIMES) if zh else \
        (EN_LABELS + en_temp(unit) + EN_HUMI + EN_TIMES)
    assert len(labels) == len(values) == 20
    return list(zip(labels, values))


CASES = {
    "humidity_en": dict(
        sheets=["Data Table", "Curve"],
        summary=summary(False, "°C", [
            "Tamsel-H1 Temperature Humidity logger", "冷库A区", "SN-0042\r", "00:01:30 HH:MM:SS",
            "1.5 H", "6\r", "30.0\r", "-10.0\r", "-0.5\r", "30.0\r", "-10.0\r",
            "80.0\r", "20.0\r", "50.0\r", "80.0\r", "20.0\r",
            "2024-05-06 07:08:09", "2024-05-06 07:46:20", "yyyy-MM-dd HH:mm:ss", "°C"]),
        heads=["Number", "Time", "Temperature °C", "Humidity %RH"],
        samples=[
            ("2024-05-06 07:38:50", ("29.9\r", TEMP), ("20.0\r", ALARM)),
            ("2024-05-06 07:40:20", ("30.0\r", ALARM), ("20.1\r", HUMI)),
            ("2024-05-06 07:41:50", ("-10.0\r", ALARM), ("79.9\r", HUMI)),
            ("2024-05-06 07:43:20", ("-9.9\r", TEMP), ("80.0\r", ALARM)),
            ("2024-05-06 07:44:50", ("Sensor failure", ALARM), ("Sensor failure", ALARM)),
            ("2024-05-06 07:46:20", ("25.0\r", TEMP), ("50.0\r", HUMI)),
        ]),
    "temponly_en": dict(
        sheets=["Data Table", "Curve"],
        summary=summary(False, "°C", [
            "Tamsel-T1 Temperature  logger", "冷库A区", "SN-0042\r", "00:01:30 HH:MM:SS",
            "1.5 H", "4\r", "25.0\r", "0.0\r", "12.5\r", "25.0\r", "0.0\r",
            SPACES, SPACES, SPACES, SPACES, SPACES,
            "2024-05-06 07:08:09", "2024-05-06 07:43:20", "yyyy-MM-dd HH:mm:ss", "°C"]),
        heads=["Number", "Time", "Temperature °C", "Humidity %RH"],
        samples=[
            ("2024-05-06 07:38:50", ("0.0\r", ALARM), (SPACES, None)),
            ("2024-05-06 07:40:20", ("0.1\r", TEMP), (SPACES, None)),
            ("2024-05-06 07:41:50", ("24.9\r", TEMP), (SPACES, None)),
            ("2024-05-06 07:43:20", ("25.0\r", ALARM), (SPACES, None)),
        ]),
    "fahrenheit_zh": dict(
        sheets=["数据表", "数据曲线"],
        summary=summary(True, "°F", [
            "Tamsel-H2温湿度记录仪", "冷库A区", "SN-0042\r", "00:01:30 HH:MM:SS",
            "1.5 H", "5\r", "77.0\r", "14.0\r", "45.5\r", "78.0\r", "13.4\r",
            "90.0\r", "10.0\r", "50.0\r", "90.0\r", "10.0\r",
            "06/05/2024 07:08", "06/05/2024 07:44", "dd/MM/yyyy HH:mm", "°F"]),
        heads=["编号", "时间", "温度 °F", "湿度 %RH"],
        samples=[
            ("06/05/2024 07:38", ("78.0\r", ALARM), ("10.0\r", ALARM)),
            ("06/05/2024 07:40", ("77.9\r", TEMP), ("10.1\r", HUMI)),
            ("06/05/2024 07:41", ("13.5\r", TEMP), ("89.9\r", HUMI)),
            ("06/05/2024 07:43", ("13.4\r", ALARM), ("90.0\r", ALARM)),
            ("06/05/2024 07:44", ("传感器故障", ALARM), ("传感器故障", ALARM)),
        ]),
    "empty_en": dict(
        sheets=["Data Table", "Curve"],
        summary=summary(False, "°C", [
            "Tamsel-T2 Temperature logger", "冷库A区", "SN-0042\r", "00:01:30 HH:MM:SS",
            "1.5 H", "0\r", "0.0\r", "0.0\r", "0.0\r", "30.0\r", "-10.0\r",
            SPACES, SPACES, SPACES, SPACES, SPACES,
            "2024-05-06 07:08:09", "2024-05-06 07:37:20", "yyyy-MM-dd HH:mm:ss", "°C"]),
        heads=["Number", "Time", "Temperature °C", "Humidity %RH"],
        samples=[]),
    "othermodel_zh": dict(
        sheets=["数据表", "数据曲线"],
        summary=summary(True, "°C", [
            None, "冷库A区", "SN-0042\r", "00:01:30 HH:MM:SS",
            "1.5 H", "2\r", "12.3\r", "12.3\r", "12.3\r", "30.0\r", "-10.0\r",
            "45.6\r", "45.6\r", "45.6\r", "80.0\r", "20.0\r",
            "2024-05-06 07:08:09", "2024-05-06 07:40:20", "yyyy-MM-dd HH:mm:ss", "°C"]),
        heads=["编号", "时间", "温度 °C", "湿度 %RH"],
        samples=[
            ("2024-05-06 07:38:50", ("12.3\r", TEMP), ("45.6\r", HUMI)),
            ("2024-05-06 07:40:20", ("传感器故障", ALARM), ("传感器故障", ALARM)),
        ]),
}
CASES["nopicture"] = dict(CASES["humidity_en"], picture=False)
CASES["header_en"] = dict(CASES["humidity_en"], header=["Apotheke Süd GmbH", "Lager 2", "QA"])
# Six of ten records arrived: said beside the count; the stop time is the last sample's that arrived.
CASES["short_en"] = dict(CASES["humidity_en"], beside={
    6: "Incomplete download: only the first 6 of the 10 records the logger reported were received. "
       "The records after them are missing."})
CASES["nohumidity_zh"] = dict(
    CASES["othermodel_zh"],
    summary=summary(True, "°C", [
        None, "冷库A区", "SN-0042\r", "00:01:30 HH:MM:SS",
        "1.5 H", "2\r", "12.3\r", "12.3\r", "12.3\r", "30.0\r", "-10.0\r",
        SPACES, SPACES, SPACES, SPACES, SPACES,
        "2024-05-06 07:08:09", "2024-05-06 07:40:20", "yyyy-MM-dd HH:mm:ss", "°C"]),
    samples=[
        ("2024-05-06 07:38:50", ("12.3\r", TEMP), (SPACES, None)),
        ("2024-05-06 07:40:20", ("传感器故障", ALARM), (SPACES, None)),
    ])

# Column widths as stored: int(int(7w + 5) * 256 / 7) for 20, 30, 20, 20 characters.
WIDTHS = {0: 5302, 1: 7862, 2: 5302, 3: 5302}
DEFAULT_CELL_XF = 15


# ---------------------------------------------------------------- records

def stream_of(path):
    with open(path, "rb") as f:
        doc = compdoc.CompDoc(f.read(), logfile=sys.stderr)
    return doc.get_named_stream("Workbook")


def substream(data, pos):
    """Records (position, id, body) from the BOF at pos to its EOF."""
    out = []
    while True:
        rid, length = struct.unpack_from("<HH", data, pos)
        body = data[pos + 4:pos + 4 + length]
        expect(len(body) == length, "record at %d runs past the stream" % pos)
        expect(length <= MAX_BODY, "record 0x%04X at %d has %d bytes" % (rid, pos, length))
        out.append((pos, rid, body))
        pos += 4 + length
        if rid == 0x000A:
            return out


def globals_and_sheets(data):
    glob = substream(data, 0)
    expect(glob[0][1] == 0x0809 and struct.unpack_from("<H", glob[0][2], 2)[0] == 5,
           "the stream starts with the globals BOF")
    sheets = []
    for _, rid, body in glob:
        if rid == 0x0085:
            offset = struct.unpack_from("<I", body)[0]
            rec = struct.unpack_from("<HHHH", data, offset)
            expect(rec[0] == 0x0809 and rec[3] == 0x0010, "BOUNDSHEET offset %d points at a sheet BOF" % offset)
            sheets.append(substream(data, offset))
    return glob, sheets


def sst_strings(glob):
    """Parses SST + CONTINUE strictly; returns (cell count, strings, [(stream pos, offset in record)])."""
    i = next(k for k, r in enumerate(glob) if r[1] == 0x00FC)
    recs = [glob[i]]
    for r in glob[i + 1:]:
        if r[1] != 0x003C:
            break
        recs.append(r)
    total, unique = struct.unpack_from("<II", recs[0][2])
    strings, starts = [], []
    ri, off = 0, 8
    for _ in range(unique):
        if off == len(recs[ri][2]):
            ri, off = ri + 1, 0
        pos, _, body = recs[ri]
        starts.append((pos + 4 + off, off + 4))
        n, flags = struct.unpack_from("<HB", body, off)
        off += 3
        expect(flags in (0, 1), "string flags 0x%02X" % flags)
        unit = 2 if flags & 1 else 1
        expect(n == 0 or off + unit <= len(body), "string header split from its first character")
        chars, left = b"", n
        while left:
            if off == len(body):
                ri += 1
                pos, _, body = recs[ri]
                expect(body[0] == flags, "continued string repeats its flags byte")
                off = 1
            take = min(left, (len(body) - off) // unit)
            chars += body[off:off + take * unit]
            off += take * unit
            left -= take
            expect(left == 0 or off == len(body), "a two-byte character split across records")
            if take == 0:
                break
        strings.append(chars.decode("utf-16-le" if unit == 2 else "latin-1"))
    expect(ri == len(recs) - 1 and off == len(recs[ri][2]), "SST ends where its records end")
    ext = glob[i + len(recs)]
    expect(ext[1] == 0x00FF, "EXTSST follows SST")
    per = struct.unpack_from("<H", ext[2])[0]
    buckets = [struct.unpack_from("<IH", ext[2], 2 + 8 * k) for k in range((len(ext[2]) - 2) // 8)]
    expect(per >= 8, "EXTSST bucket size %d" % per)
    expect(len(buckets) == (unique + per - 1) // per, "EXTSST has one entry per bucket")
    for k, b in enumerate(buckets):
        expect(tuple(b) == starts[k * per], "EXTSST bucket %d: %r, string starts at %r" % (k, b, starts[k * per]))
    return total, strings


# ---------------------------------------------------------------- drawings

def escher(data, pos=0, end=None):
    """OfficeArt records as (type, instance, body, children); containers must be filled exactly."""
    end = len(data) if end is None else end
    out = []
    while pos < end:
        verinst, rtype, length = struct.unpack_from("<HHI", data, pos)
        body_at = pos + 8
        expect(body_at + length <= end, "drawing record 0x%04X overruns its container" % rtype)
        children = escher(data, body_at, body_at + length) if verinst & 0xF == 0xF else []
        out.append((rtype, verinst >> 4, data[body_at:body_at + length], children))
        pos = body_at + length
    expect(pos == end, "drawing records fill their container")
    return out


def find(records, rtype):
    for r in records:
        if r[0] == rtype:
            return r
        hit = find(r[3], rtype)
        if hit:
            return hit
    return None


def png_size(png):
    return struct.unpack(">II", png[16:24])


def check_picture(glob, sheets, png, book):
    groups = [k for k, r in enumerate(glob) if r[1] == 0x00EB]
    expect(groups, "the globals hold MSODRAWINGGROUP")
    if not groups:
        return
    k, blob = groups[0], b""
    ids = []
    while glob[k][1] in (0x00EB, 0x003C):
        blob += glob[k][2]
        ids.append(glob[k][1])
        k += 1
    expect(ids[:2] == [0x00EB] * min(2, len(ids)) and set(ids[2:]) <= {0x003C},
           "two MSODRAWINGGROUP records, then CONTINUE: %r" % ids)
    expect(glob[k][1] == 0x00FC, "SST follows the drawing group")
    group = escher(blob)
    expect(len(group) == 1 and group[0][0] == 0xF000, "one drawing-group container")
    bse = find(group, 0xF007)
    # The blip record follows the store entry's 36 fixed bytes.
    blip = find(escher(bse[2], 36), 0xF01E) if bse else None
    expect(bse and blip, "blip store entry with a PNG blip")
    if not (bse and blip):
        return
    expect(bse[2][0] == 6 and bse[2][1] == 6, "blip type PNG")
    expect(struct.unpack_from("<I", bse[2], 20)[0] == len(blip[2]) + 8, "blip size in the store entry")
    expect(blip[2][17:] == png, "the PNG bytes equal the file's")
    expect(blip[2][:16] == bse[2][2:18], "blip id repeated in the blip")

    for n, sheet in enumerate(sheets):
        ids = [r[1] for r in sheet]
        if n != 1:
            expect(0x00EC not in ids, "no drawing on sheet %d" % n)
            continue
        expect(0x00EC in ids, "a drawing on the curve sheet")
        if 0x00EC not in ids:
            return
        at = ids.index(0x00EC)
        expect(ids[at + 1] == 0x005D, "OBJ follows MSODRAWING")
        obj = sheet[at + 1][2]
        expect(struct.unpack_from("<HHH", obj) == (0x15, 0x12, 8), "OBJ is a picture")
        dg = escher(sheet[at][2])
        opt = [r for r in find(dg, 0xF003)[3][1][3] if r[0] == 0xF00B][0]
        props = {struct.unpack_from("<H", opt[2], 6 * j)[0]: struct.unpack_from("<I", opt[2], 6 * j + 2)[0]
                 for j in range(len(opt[2]) // 6)}
        expect(props.get(0x4104) == 1, "the frame shows blip 1")
        anchor = struct.unpack("<9H", find(dg, 0xF010)[2])
        # Bottom-right corner at scale 1.0: the picture's pixels across 64-pixel columns, 17-pixel rows.
        w, h = png_size(png)
        col, left = 1, w
        while left >= 64:
            col, left = col + 1, left - 64
        want = (2, 1, 0, 1, 0, col, left * 1024 // 64, 1 + h // 17, (h % 17) * 256 // 17)
        expect(anchor == want, "anchor %r, want %r" % (anchor, want))
        expect(book.sheet_by_index(1).colinfo_map == {}, "the curve sheet keeps default widths")


def check_no_picture(glob, sheets):
    expect(all(r[1] != 0x00EB for r in glob), "no drawing group without a picture")
    expect(all(r[1] != 0x00EC for s in sheets for r in s), "no drawing without a picture")


# ---------------------------------------------------------------- cells

def check_cell(book, sh, row, col, text, colour, what):
    if text is None:
        expect(row >= sh.nrows or col >= sh.row_len(row) or sh.cell_type(row, col) == xlrd.XL_CELL_EMPTY,
               "%s: empty" % what)
        return
    if row >= sh.nrows or col >= sh.row_len(row):
        FAIL.append("%s: missing, want %r" % (what, text))
        return
    cell = sh.cell(row, col)
    expect(cell.ctype == xlrd.XL_CELL_TEXT, "%s: a text cell" % what)
    expect(cell.value == text, "%s: %r, want %r" % (what, cell.value, text))
    if colour is None:
        expect(cell.xf_index == DEFAULT_CELL_XF, "%s: no format (XF %d)" % (what, cell.xf_index))
        return
    xf = book.xf_list[cell.xf_index]
    font = book.font_list[xf.font_index]
    expect(font.colour_index == colour, "%s: font colour %d, want %d" % (what, font.colour_index, colour))
    expect(xf.background.pattern_colour_index == colour,
           "%s: pattern colour %d, want %d" % (what, xf.background.pattern_colour_index, colour))
    expect(xf.background.fill_pattern == 0, "%s: no fill pattern" % what)


def check_report(case, path, png):
    want = CASES[case]
    book = xlrd.open_workbook(path, formatting_info=True, ragged_rows=True)
    expect(book.sheet_names() == want["sheets"], "sheets %r" % book.sheet_names())
    sh = book.sheet_by_index(0)
    header = want.get("header")
    if header:
        # The site's header in the row the layout leaves empty, nothing else moved.
        expect([sh.cell_value(0, c) for c in range(sh.row_len(0))] == header, "row 0 holds the header")
    else:
        expect(sh.row_len(0) == 0 if sh.nrows else True, "row 0 stays empty")
    beside = want.get("beside", {})
    for row, (label, value) in enumerate(want["summary"], start=1):
        check_cell(book, sh, row, 0, label, None, "row %d label" % row)
        check_cell(book, sh, row, 1, value, None, "row %d value" % row)
        check_cell(book, sh, row, 2, beside.get(row), None, "row %d beside the value" % row)
        # Beside the summary only column F may hold more: the analysis figures and the digest.
        expect(all(sh.cell_type(row, col) == xlrd.XL_CELL_EMPTY for col in range(3, min(5, sh.row_len(row))))
               and sh.row_len(row) <= 6, "row %d has two cells" % row)
    figures = [sh.cell_value(row, 5) for row in range(1, 22) if sh.row_len(row) > 5]
    expect(any(re.search(r"[0-9a-f]{64}", f) for f in figures[-1:]), "column F ends with the full digest: %r"
           % figures)
    for col, head in enumerate(want["heads"]):
        check_cell(book, sh, 21, col, head, None, "head %d" % col)
    samples = want["samples"]
    expect(sh.nrows == 22 + len(samples), "rows %d, want %d" % (sh.nrows, 22 + len(samples)))
    for i, (time, temp, humi) in enumerate(samples):
        row = 22 + i
        check_cell(book, sh, row, 0, "%d\r" % (i + 1), None, "sample %d number" % i)
        check_cell(book, sh, row, 1, time, None, "sample %d time" % i)
        check_cell(book, sh, row, 2, temp[0], temp[1], "sample %d temperature" % i)
        check_cell(book, sh, row, 3, humi[0], humi[1], "sample %d humidity" % i)
    widths = {c: info.width for c, info in sh.colinfo_map.items()}
    expect(widths == WIDTHS, "column widths %r" % widths)
    colours = [book.font_list[book.xf_list[x].font_index].colour_index for x in (16, 17, 18)]
    expect(colours == [ALARM, TEMP, HUMI], "formats added as alarm, temperature, humidity: %r" % colours)
    expect(book.sheet_by_index(1).nrows == 0, "the curve sheet has no cells")

    data = stream_of(path)
    glob, sheets = globals_and_sheets(data)
    total, strings = sst_strings(glob)
    cells = sum(1 for s in book.sheets() for r in range(s.nrows) for c in range(s.row_len(r))
                if s.cell_type(r, c) != xlrd.XL_CELL_EMPTY)
    expect(total == cells, "SST counts every text cell: %d, cells %d" % (total, cells))
    expect(len(strings) == len(set(strings)), "SST strings are unique")
    fonts = [r for r in glob if r[1] == 0x0031]
    expect(len(fonts) == 7, "four default fonts and three of ours")
    if want.get("picture", True):
        with open(png, "rb") as f:
            check_picture(glob, sheets, f.read(), book)
    else:
        check_no_picture(glob, sheets)


def check_strings(path, expected_file):
    with open(expected_file, encoding="utf-8") as f:
        expected = json.load(f)
    book = xlrd.open_workbook(path, formatting_info=True, ragged_rows=True)
    sh = book.sheet_by_index(0)
    expect(sh.nrows == len(expected), "rows %d" % sh.nrows)
    for r, text in enumerate(expected):
        got = sh.cell_value(r, 0) if r < sh.nrows else None
        expect(got == text, "row %d: %d characters, want %d" % (r, len(got or ""), len(text)))
    expect(sh.cell_value(0, 1) == "°C\r", "one-byte text with a carriage return")
    glob, _ = globals_and_sheets(stream_of(path))
    total, strings = sst_strings(glob)
    expect(total == len(expected) + 1, "SST cell count %d" % total)
    expect(set(expected) <= set(strings), "every text is in the SST")
    expect(sum(1 for r in glob if r[1] == 0x003C) >= 3, "the table spans several CONTINUE records")


def check_proof(path, expected_file):
    """Column F: the analysis figures, the digest, then the lines expected_file lists."""
    with open(expected_file, encoding="utf-8") as f:
        expected = json.load(f)
    sh = xlrd.open_workbook(path, formatting_info=True, ragged_rows=True).sheet_by_index(0)
    figures = [sh.cell_value(row, 5) for row in range(1, sh.nrows) if sh.row_len(row) > 5]
    tail = figures[len(figures) - len(expected):] if expected else []
    expect(tail == expected, "column F ends with %r, want %r" % (tail, expected))
    before = figures[len(figures) - len(expected) - 1] if len(figures) > len(expected) else ""
    expect(re.search(r"[0-9a-f]{64}", before), "the digest just before them: %r" % before)


def main():
    case, path, extra = sys.argv[1:4]
    if case == "strings":
        check_strings(path, extra)
    elif case == "proof":
        check_proof(path, extra)
    else:
        check_report(case, path, extra)
    for f in FAIL[:40]:
        print(f)
    if len(FAIL) > 40:
        print("... %d more" % (len(FAIL) - 40))
    return 1 if FAIL else 0


if __name__ == "__main__":
    sys.exit(main())
