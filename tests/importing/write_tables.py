#!/usr/bin/python3
"""Writes xBase tables as the older program kept them, from a description
in JSON, with Debian's python3-dbf:

    write_tables.py SPEC.json

SPEC: {"folder": F, "kind": "db3"|"clp"|"fp"|"vfp", "codepage": "cp850",
       "tables": [{"name": "POPWIP", "fields": "CODE C(10); ...",
                   "rows": [{"deleted": false, "values": {"CODE": "..."}}]}]}

Values: texts, numbers as texts ("12.50"), dates as "YYYY-MM-DD" ("" for
the empty date), logicals as true/false, pictures as {"hex": "..."}.
"""
import datetime
import decimal
import json
import os
import sys
import warnings

warnings.simplefilter("ignore")
import dbf  # noqa: E402


def value(kind, v):
    if isinstance(v, dict):
        return bytes.fromhex(v["hex"])
    if kind == "D":
        return None if v == "" else datetime.date.fromisoformat(v)
    if kind == "T":
        return None if v == "" else datetime.datetime.fromisoformat(v)
    if kind in "NFBY":
        return decimal.Decimal(v) if kind == "Y" else float(v)
    if kind == "I":
        return int(v)
    return v


def keep_leading_blanks(path, rows, codepage):
    """dbf strips the blanks before a text; the older program kept them (the
    codes of time entries are right-aligned), so they are put back."""
    with open(path, "r+b") as f:
        head = f.read(32)
        header_length = int.from_bytes(head[8:10], "little")
        record_length = int.from_bytes(head[10:12], "little")
        fields, offset, at = {}, 1, 32
        while True:
            f.seek(at)
            d = f.read(32)
            if not d or d[0] == 0x0D:
                break
            name = d[:11].split(b"\0")[0].decode("ascii").upper()
            fields[name] = (chr(d[11]), offset, d[16])
            offset += d[16]
            at += 32
        for n, r in enumerate(rows):
            for k, v in r["values"].items():
                kind, off, width = fields[k.upper()]
                if kind == "C" and isinstance(v, str) and v != v.lstrip():
                    f.seek(header_length + n * record_length + off)
                    f.write(v.encode(codepage)[:width].ljust(width, b" "))


def main():
    spec = json.load(open(sys.argv[1], encoding="utf-8"))
    folder = spec["folder"]
    os.makedirs(folder, exist_ok=True)
    for t in spec["tables"]:
        path = os.path.join(folder, t["name"] + ".DBF")
        kind = spec["kind"]
        # dbf writes a FoxPro table without memo fields with a first byte of
        # 0; such a table is a dBase III one, as FoxPro writes it.
        if kind == "fp" and not any(f.strip().split(" ")[-1][:1] in "MGP"
                                    for f in t["fields"].split(";")):
            kind = "db3"
        table = dbf.Table(path, t["fields"], dbf_type=kind,
                          codepage=spec.get("codepage", "cp1252"))
        table.open(dbf.READ_WRITE)
        kinds = {}
        for name in table.field_names:
            kinds[name.upper()] = table.field_info(name).field_type.decode() \
                if isinstance(table.field_info(name).field_type, bytes) \
                else chr(table.field_info(name).field_type)
        for row in t["rows"]:
            values = {k.lower(): value(kinds[k.upper()], v) for k, v in row["values"].items()}
            table.append(values)
            if row.get("deleted"):
                dbf.delete(table[-1])
        table.close()
        keep_leading_blanks(path, t["rows"], spec.get("codepage", "cp1252"))


if __name__ == "__main__":
    main()
