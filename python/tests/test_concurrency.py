"""Operations of several library calls stay whole when threads and forked
children use the module at once."""

import os
import threading
import time

import pytest

import zyt

# Materials unlike each other, so that a point computed for the wrong one shows.
SCANS = [("Si", (1, 1, 1)), ("Ge", (1, 1, 1)), ("GaAs", (2, 2, 0)), ("Diamond", (1, 1, 1)),
         ("InSb", (1, 1, 1)), ("LiF", (2, 0, 0)), ("Cu", (1, 1, 1)), ("Au", (2, 0, 0))]
ENERGIES = [5 + 25 * k / 39 for k in range(40)]


def _as_lists(s):
    return [list(map(float, getattr(s, k))) for k in ("wavelength", "xr0", "xi0")] + \
        [[list(map(float, row)) for row in getattr(s, k)] for k in ("bragg_angle", "xrh_mod")]


def test_scans_from_threads_match_the_serial_ones():
    serial = {code: _as_lists(zyt.scan(code, hkl=hkl, energies=ENERGIES)) for code, hkl in SCANS}
    got, errors = {}, []
    start = threading.Barrier(len(SCANS) + 1)

    def work(code, hkl):
        start.wait()
        try:
            for _ in range(3):
                got.setdefault(code, []).append(_as_lists(zyt.scan(code, hkl=hkl,
                                                                   energies=ENERGIES)))
        except Exception as e:  # reported below, with the thread's material
            errors.append((code, e))

    # One more thread makes single requests of another material in between.
    def interleave():
        start.wait()
        for _ in range(100):
            zyt.calc("Pb", hkl=(1, 1, 1), energy=12)

    threads = [threading.Thread(target=work, args=s) for s in SCANS]
    threads.append(threading.Thread(target=interleave))
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors
    for code, _ in SCANS:
        assert got[code] == [serial[code]] * 3, code


def _wait(pid, seconds):
    """The child's exit status, or None when it did not end in time (it is
    killed then)."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            return os.waitstatus_to_exitcode(status)
        time.sleep(0.01)
    os.kill(pid, 9)
    os.waitpid(pid, 0)
    return None


@pytest.mark.skipif(not hasattr(os, "fork"), reason="no fork on this platform")
def test_a_child_forked_beside_busy_threads_can_use_the_libraries():
    expected = zyt.calc("GaAs", hkl=(4, 0, 0)).xr0
    stop = threading.Event()

    def busy(k):
        while not stop.is_set():
            if k % 2:
                zyt.scan("Si", hkl=(4, 0, 0), energies=ENERGIES[:5])
            else:
                zyt.list_names("wave")

    threads = [threading.Thread(target=busy, args=(k,)) for k in range(4)]
    for t in threads:
        t.start()
    try:
        for _ in range(20):
            pid = os.fork()
            if pid == 0:  # the child: one request of each library, then out
                ok = zyt.calc("GaAs", hkl=(4, 0, 0)).xr0 == expected and zyt.list_names("wave")
                os._exit(0 if ok else 1)
            assert _wait(pid, 30) == 0, "the forked child hung or failed"
    finally:
        stop.set()
        for t in threads:
            t.join()
