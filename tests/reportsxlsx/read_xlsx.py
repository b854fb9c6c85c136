#!/usr/bin/env python3
"""Reads a workbook back with openpyxl and prints what it holds as JSON: per sheet its name, its cells
(row, column, value, type: n number, s text, d date-time; number format; font colour) and its pictures'
anchor cells from the drawing parts; the pictures' pixel sizes from their PNG headers; the company of
the document properties."""
import json
import posixpath
import struct
import sys
import xml.etree.ElementTree as ET
import zipfile

import openpyxl


def colour(cell):
    c = cell.font.color if cell.font else None
    if c is None or c.type != "rgb" or c.rgb is None:
        return None
    return c.rgb[-6:].upper()


NS = {
    "r": "http://schemas.openxmlformats.org/package/2006/relationships",
    "xdr": "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing",
    "ep": "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties",
    "m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
    "or": "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
}


def rels(z, part):
    """The relationships of a part: id -> target part name."""
    name = posixpath.join(posixpath.dirname(part), "_rels", posixpath.basename(part) + ".rels")
    if name not in z.namelist():
        return {}
    base = posixpath.dirname(part)
    return {r.get("Id"): posixpath.normpath(posixpath.join(base, r.get("Target")))
            for r in ET.fromstring(z.read(name)).findall("r:Relationship", NS)}


def pictures(z):
    """Per sheet (in workbook order) the anchor cells of its pictures, from the drawing parts."""
    book = ET.fromstring(z.read("xl/workbook.xml"))
    book_rels = rels(z, "xl/workbook.xml")
    out = []
    for sheet in book.findall("m:sheets/m:sheet", NS):
        part = book_rels[sheet.get("{%s}id" % NS["or"])]
        found = []
        for target in rels(z, part).values():
            if "drawings/" not in target:
                continue
            drawing = ET.fromstring(z.read(target))
            for anchor in drawing:
                if anchor.find("xdr:pic", NS) is None:
                    continue
                f = anchor.find("xdr:from", NS)
                found.append({"r": int(f.find("xdr:row", NS).text), "c": int(f.find("xdr:col", NS).text)})
        out.append(found)
    return out


def main(path):
    # The container first: a zip whose parts a spreadsheet reads.
    with zipfile.ZipFile(path) as z:
        names = z.namelist()
        pngs = {n: z.read(n) for n in names if n.startswith("xl/media/")}
        anchors = pictures(z)
        company = None
        if "docProps/app.xml" in names:
            c = ET.fromstring(z.read("docProps/app.xml")).find("ep:Company", NS)
            company = c.text if c is not None else None
    book = openpyxl.load_workbook(path)
    out = {"sheets": [], "media": sorted(pngs), "company": company}
    for index, ws in enumerate(book.worksheets):
        cells = []
        for row in ws.iter_rows():
            for c in row:
                if c.value is None:
                    continue
                v = c.value
                if c.data_type == "d" or hasattr(v, "isoformat"):
                    t, v = "d", v.isoformat()
                elif isinstance(v, (int, float)):
                    t = "n"
                else:
                    t = "s"
                cells.append({"r": c.row - 1, "c": c.column - 1, "v": v, "t": t,
                              "fmt": c.number_format, "colour": colour(c)})
        out["sheets"].append({"name": ws.title, "cells": cells, "pictures": anchors[index]})
    sizes = []
    for n, data in sorted(pngs.items()):
        if data[:8] == b"\x89PNG\r\n\x1a\n":
            w, h = struct.unpack(">II", data[16:24])
            sizes.append([w, h])
    out["png_sizes"] = sizes
    print(json.dumps(out, ensure_ascii=False))


if __name__ == "__main__":
    main(sys.argv[1])
