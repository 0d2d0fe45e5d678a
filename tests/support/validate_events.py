"""Checks files of atb-tracker's events against the schema, line by line.

    validate_events.py SCHEMA [FILE...]

The schema itself is checked first (draft 2020-12). Each FILE must hold whole lines, each one
JSON object the schema takes. Every line that fails is named with its file, line number and
reason; the status is 1 when any did, 2 when the schema is no schema.
"""
import json
import sys

import jsonschema


def main(arguments):
    if not arguments:
        print("usage: validate_events.py SCHEMA [FILE...]", file=sys.stderr)
        return 2
    with open(arguments[0], encoding="utf-8") as file:
        schema = json.load(file)
    try:
        jsonschema.Draft202012Validator.check_schema(schema)
    except jsonschema.exceptions.SchemaError as error:
        print(f"{arguments[0]}: not a valid schema: {error.message}", file=sys.stderr)
        return 2
    validator = jsonschema.Draft202012Validator(schema)
    failures = 0
    for path in arguments[1:]:
        with open(path, "rb") as file:
            text = file.read()
        if text and not text.endswith(b"\n"):
            print(f"{path}: its last line is unfinished", file=sys.stderr)
            failures += 1
        for number, line in enumerate(text.splitlines(), start=1):
            where = f"{path}:{number}"
            try:
                event = json.loads(line.decode("utf-8"))
            except (UnicodeDecodeError, json.JSONDecodeError) as error:
                print(f"{where}: not JSON: {error}", file=sys.stderr)
                failures += 1
                continue
            errors = sorted(validator.iter_errors(event), key=lambda e: list(e.absolute_path))
            for error in errors:
                at = "/".join(str(part) for part in error.absolute_path)
                print(f"{where}: {at or 'the line'}: {error.message}; in {line[:300]!r}",
                      file=sys.stderr)
            failures += 1 if errors else 0
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
