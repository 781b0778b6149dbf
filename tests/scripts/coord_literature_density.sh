#!/bin/bash
# Every entry of the shipped coord.zyt computes through libzyt.so, and its
# density lies within 1 % of the literature density named in its comment.
# Args: source dir, build dir.
set -eu
exec "${ZYT_PYTHON:-python3}" "$1/tests/scripts/coord_literature.py" density "$1" "$2"
