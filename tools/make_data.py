#!/usr/bin/python3
"""Regenerate the shipped database files: run every tools/make_*.py.

Each generator writes its file(s) into data/ (or into the directory given as
the first argument, which is passed on).  They run in name order so that the
output does not depend on the file system's listing order.
"""
import glob
import os
import subprocess
import sys


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    me = os.path.basename(__file__)
    scripts = sorted(p for p in glob.glob(os.path.join(here, "make_*.py"))
                     if os.path.basename(p) != me)
    args = sys.argv[1:]
    for script in scripts:
        print("running", os.path.relpath(script, os.path.join(here, "..")))
        subprocess.run([sys.executable, script, *args], check=True)


if __name__ == "__main__":
    main()
