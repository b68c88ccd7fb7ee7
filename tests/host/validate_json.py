#!/usr/bin/env python3
"""Checks JSON documents against a JSON Schema: validate_json.py SCHEMA DOCUMENT...

Exits 0 when every document is strict JSON (no NaN or Infinity) and valid,
1 with one line per problem otherwise."""
import json
import sys

import jsonschema


def reject_constant(name):
    raise ValueError(f"{name} is not JSON")


def main():
    with open(sys.argv[1], encoding="utf-8") as file:
        schema = json.load(file)
    validator_class = jsonschema.validators.validator_for(schema)
    validator_class.check_schema(schema)
    validator = validator_class(schema)
    problems = 0
    for path in sys.argv[2:]:
        try:
            with open(path, encoding="utf-8") as file:
                document = json.load(file, parse_constant=reject_constant)
        except ValueError as error:
            print(f"{path}: not JSON: {error}")
            problems += 1
            continue
        for error in sorted(validator.iter_errors(document), key=str):
            where = "/".join(str(part) for part in error.absolute_path) or "(top)"
            print(f"{path}: {where}: {error.message}")
            problems += 1
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
