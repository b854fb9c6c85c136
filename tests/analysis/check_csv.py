#!/usr/bin/env python3
"""Reads the CSV files written by the export with the csv module and compares every row with the
data table's texts (given as JSON): number, time (as the table shows it and as an instant), the
temperature and the humidity; a sensor failure must be an empty cell."""
import csv
import datetime
import json
import sys

def main(path):
    cases = json.load(open(path, encoding="utf-8"))
    problems = []
    for name, case in cases.items():
        with open(case["path"], newline="", encoding="utf-8") as f:
            raw = f.read()
        if "\r\n" not in raw or raw.replace("\r\n", "").count("\n"):
            problems.append(f"{name}: rows must end with CRLF")
        rows = list(csv.reader(raw.splitlines(keepends=True), strict=True))
        header = ["number", "time", f"temperature (\u00b0{case['unit']})"]
        if case["humidity"]:
            header.append("humidity (%RH)")
        if rows[0] != header:
            problems.append(f"{name}: header {rows[0]}")
        if len(rows) - 1 != len(case["rows"]):
            problems.append(f"{name}: {len(rows) - 1} rows, expected {len(case['rows'])}")
        for got, (number, table_time, epoch, temp, humi) in zip(rows[1:], case["rows"]):
            if len(got) != len(header):
                problems.append(f"{name}: row {got} has {len(got)} cells")
                continue
            if int(got[0]) != number:
                problems.append(f"{name}: number {got[0]} != {number}")
            when = datetime.datetime.fromisoformat(got[1])
            if when.tzinfo is None or when.timestamp() != epoch:
                problems.append(f"{name}: time {got[1]} is not the instant {epoch}")
            if when.strftime("%Y-%m-%d %H:%M:%S") != table_time:
                problems.append(f"{name}: time {got[1]} is not the table's {table_time}")
            cells = [(got[2], temp)] + ([(got[3], humi)] if case["humidity"] else [])
            for cell, shown in cells:
                if shown == case["failure"]:
                    if cell != "":
                        problems.append(f"{name}: failure shown as {cell!r}")
                elif cell == "" or float(cell) != float(shown) or "," in cell:
                    problems.append(f"{name}: value {cell!r} != table {shown!r}")
    for p in problems:
        print(p)
    return 1 if problems else 0

if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
