#!/bin/bash
# Every entry of the shipped coord.zyt computes through libzyt.so at Cu-Ka1
# without error or warning, and the lister accepts it under every filter.
# Args: source dir, build dir.
set -eu
exec "${ZYT_PYTHON:-python3}" "$1/tests/scripts/db_computes.py" "$1" "$2"
