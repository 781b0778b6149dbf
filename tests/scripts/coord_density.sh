#!/bin/bash
# Shipped database files: cell densities against the published densities.
# Args: source dir, build dir.
set -eu
exec "${ZYT_PYTHON:-python3}" "$1/tests/scripts/db_checks.py" density "$1"
