#!/usr/bin/env python3
"""Checks a file of report records: every line whole and valid against the schema.

    check_records.py SCHEMA FILE [--skip N]

--skip N leaves the first N lines unchecked (lines from before the run under
test; they must still be whole lines). Prints each fault with its line number
and exits 1 when there is one.
"""
import json
import sys

import jsonschema


def main():
    schema_path, records_path = sys.argv[1], sys.argv[2]
    skip = int(sys.argv[4]) if len(sys.argv) > 4 and sys.argv[3] == "--skip" else 0
    schema = json.load(open(schema_path, encoding="utf-8"))
    validator = jsonschema.Draft202012Validator(schema)
    data = open(records_path, "rb").read()
    faults = []
    if data and not data.endswith(b"\n"):
        faults.append("the file does not end on a whole line")
    for number, line in enumerate(data.split(b"\n")[:-1], start=1):
        if number <= skip:
            continue
        try:
            record = json.loads(line.decode("utf-8"))
        except ValueError as error:
            faults.append(f"line {number}: not JSON: {error}")
            continue
        for error in validator.iter_errors(record):
            path = "/".join(str(p) for p in error.absolute_path)
            faults.append(f"line {number}: {path}: {error.message}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
