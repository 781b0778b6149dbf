#!/bin/bash
# Every crystal of the shipped coord.zyt: the library's Bragg angles at
# Cu-Ka1 against d-spacings that gemmi computes from the cell.
# Args: source dir, build dir.
set -eu
exec "${ZYT_PYTHON:-python3}" "$1/tests/scripts/coord_literature.py" dspacing "$1" "$2"
