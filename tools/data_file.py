"""Where the data generators write: the directory given as the first
argument, else data/ beside tools/."""
import os
import sys

DATA_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")


def write(name, text):
    """Write `text` as the file `name` there: ASCII, LF line ends."""
    outdir = sys.argv[1] if len(sys.argv) > 1 else DATA_DIR
    with open(os.path.join(outdir, name), "w", encoding="ascii", newline="\n") as f:
        f.write(text)
