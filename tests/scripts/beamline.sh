#!/bin/bash
# What a beamline scientist reads: the dynamical quantities of each
# reflection against hand-worked values, honest energies, phases, forbidden
# and impossible reflections, plain reasons, the long coord listing.
# Args: source dir, build dir.
set -eu
exec /usr/bin/python3 "$1/tests/scripts/beamline_checks.py" "$1" "$2"
