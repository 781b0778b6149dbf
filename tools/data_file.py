"""Where the data generators write: the directory given as the first
argument, else data/ beside tools/."""
import os
import sys
import tempfile

DATA_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")


def write(name, text):
    """Write `text` as the file `name` there: ASCII, LF line ends, whole or
    not at all (a temporary file beside it, then renamed over it), so that
    a failed run never leaves a cut database file."""
    outdir = sys.argv[1] if len(sys.argv) > 1 else DATA_DIR
    data = text.encode("ascii")
    fd, tmp = tempfile.mkstemp(prefix="." + name + ".", dir=outdir)
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
            f.flush()
            os.fsync(f.fileno())
        os.chmod(tmp, 0o644)
        os.replace(tmp, os.path.join(outdir, name))
    except BaseException:
        os.unlink(tmp)
        raise
