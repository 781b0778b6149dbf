import os
import sys
from pathlib import Path

import pytest

# Run against the package of this source tree unless PYTHONPATH says otherwise.
sys.path.insert(0, str(Path(__file__).resolve().parent.parent))


@pytest.fixture(autouse=True)
def in_tmp_dir(tmp_path, monkeypatch):
    """The libraries write their error files into the current directory."""
    monkeypatch.chdir(tmp_path)
    yield tmp_path
