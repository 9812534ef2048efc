"""Reads an export back as a spreadsheet user's tools would, as JSON.

csv FILE:  {"bom": bool, "crlf": bool, "rows": [[text, ...], ...]}
xlsx FILE: {"frozen": "A2", "widths": [..], "rows": [[[kind, value, format], ...], ...]}
  kinds: "s" text, "n" number, "d" date (ISO), "m" duration (minutes), "e" empty,
         "f" formula
"""
import csv
import datetime
import io
import json
import sys


def read_csv(path):
    raw = open(path, "rb").read()
    body = raw[3:] if raw.startswith(b"\xef\xbb\xbf") else raw
    rows = list(csv.reader(io.StringIO(body.decode("utf-8"), newline="")))
    bare_lf = body.replace(b"\r\n", b"").count(b"\n") - sum(
        c.count("\n") for r in rows for c in r)
    return {"bom": raw.startswith(b"\xef\xbb\xbf"), "crlf": bare_lf == 0, "rows": rows}


def cell(c):
    v = c.value
    if v is None:
        return ["e", None, c.number_format]
    if c.data_type == "f":
        return ["f", str(v), c.number_format]
    if isinstance(v, datetime.timedelta):
        return ["m", round(v.total_seconds() / 60), c.number_format]
    if isinstance(v, datetime.time):
        return ["m", v.hour * 60 + v.minute + round(v.second / 60), c.number_format]
    if isinstance(v, datetime.datetime):
        return ["d", v.date().isoformat(), c.number_format]
    if isinstance(v, (int, float)):
        return ["n", v, c.number_format]
    return ["s", v, c.number_format]


def read_xlsx(path):
    import openpyxl
    from openpyxl.utils import get_column_letter
    ws = openpyxl.load_workbook(path).active
    rows = [[cell(c) for c in r] for r in ws.iter_rows()]
    widths = [ws.column_dimensions[get_column_letter(i + 1)].width
              for i in range(ws.max_column)]
    return {"frozen": ws.freeze_panes, "widths": widths, "title": ws.title, "rows": rows}


kind, path = sys.argv[1], sys.argv[2]
print(json.dumps(read_csv(path) if kind == "csv" else read_xlsx(path)))
