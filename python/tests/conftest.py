import os
import sys
from pathlib import Path

import pytest

# Run against the package of this source tree unless PYTHONPATH says otherwise.
sys.path.insert(0, str(Path(__file__).resolve().parent.parent))


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    """Under CI every test must run: a skip there is a failure."""
    outcome = yield
    report = outcome.get_result()
    if report.skipped and os.environ.get("CI") == "true" and not hasattr(report, "wasxfail"):
        report.outcome = "failed"
        reason = report.longrepr[2] if isinstance(report.longrepr, tuple) else report.longrepr
        report.longrepr = f"skipped under CI=true, where every test must run: {reason}"


@pytest.fixture(autouse=True)
def in_tmp_dir(tmp_path, monkeypatch):
    """The libraries write their error files into the current directory."""
    monkeypatch.chdir(tmp_path)
    yield tmp_path
