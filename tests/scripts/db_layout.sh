#!/bin/bash
# Shipped database files: record layouts and completeness.
# Args: source dir, build dir.
set -eu
exec "${ZYT_PYTHON:-python3}" "$1/tests/scripts/db_checks.py" layout "$1"
