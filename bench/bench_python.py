"""The Python module side by side with python3-xraylib, in one run, and with
the library's own time for the same request (bench_request, run from here).

    make bench                      # runs this after the C++ benchmarks
    ZYT_LIB_DIR=build/lib ZYT_DATA_DIR=build/share/zyt PYTHONPATH=python \\
        python3 bench/bench_python.py build [--quick]

Cases: zyt.calc of Si 400 at Cu-Ka1 (and the same with every value read),
against bench_request's mode-0 request and xraylib's two
Crystal_F_H_StructureFactor calls for (000) and (400); zyt.scan over 2,000
energies, per point, against a Python loop over xraylib. It checks that the
module's document is the text of `zyt calc --json`, byte for byte. Medians
of five repetitions; --quick runs each case a few times only (the smoke test).
"""
import json
import statistics
import subprocess
import sys
import tempfile
import timeit
import warnings
from pathlib import Path

import numpy
import xraylib

import zyt

BUILD = (Path(sys.argv[1]) if len(sys.argv) > 1 and not sys.argv[1].startswith("--") else Path("build")).resolve()
QUICK = "--quick" in sys.argv
REPEAT = 1 if QUICK else 5
POINTS = 2000
CU_KA1_KEV = zyt.HC / 1.5405929  # xraylib takes energies


def per_call(f, number):
    """Median seconds of one call of f over REPEAT runs of `number` calls."""
    f()
    return statistics.median(t / number for t in timeit.repeat(f, number=number, repeat=REPEAT))


def library_ns():
    """bench_request's times of the same requests through the C API, this run."""
    exe = BUILD / "bench" / "bench_request"
    if not exe.is_file():
        return {}
    args = [str(exe), "--benchmark_filter=^BM_Zyt_Mode(0_Si400|3_Si400_Scan)$",
            "--benchmark_out=times.json", "--benchmark_out_format=json"]
    if QUICK:
        args.append("--benchmark_min_time=0")
    else:
        args += ["--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"]
    # Its error files go to a directory of their own.
    with tempfile.TemporaryDirectory() as work:
        subprocess.run(args, capture_output=True, check=True, cwd=work)
        out = (Path(work) / "times.json").read_text()
    times = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name", "median") == "median":
            times[b["run_name"]] = b["real_time"] if b["time_unit"] == "ns" else b["real_time"] * 1e3
    return times


def byte_identical():
    """The module's document against the text `zyt calc --json` prints."""
    exe = BUILD / "bin" / "zyt"
    if not exe.is_file():
        return None
    cli = subprocess.run([str(exe), "calc", "--code", "Si", "--hkl", "4,0,0", "--line", "Cu-Ka1", "--json"],
                         capture_output=True, text=True, check=True).stdout
    mine = json.dumps(zyt.calc("Si", hkl=[(4, 0, 0)], line="Cu-Ka1").as_dict(), indent=2,
                      ensure_ascii=False) + "\n"
    return cli == mine


def main():
    warnings.simplefilter("ignore", zyt.ZytWarning)
    n = 200 if QUICK else 20000
    calc = per_call(lambda: zyt.calc("Si", hkl=[(4, 0, 0)], line="Cu-Ka1"), n)
    calc_read = per_call(lambda: zyt.calc("Si", hkl=[(4, 0, 0)], line="Cu-Ka1").as_dict(), n)
    crystal = xraylib.Crystal_GetCrystal("Si")

    def xrl_pair(e=CU_KA1_KEV):
        xraylib.Crystal_F_H_StructureFactor(crystal, e, 0, 0, 0, 1.0, 1.0)
        xraylib.Crystal_F_H_StructureFactor(crystal, e, 4, 0, 0, 1.0, 1.0)
    xrl = per_call(xrl_pair, n)

    energies = numpy.linspace(5, 30, POINTS)
    m = 2 if QUICK else 20
    scan = per_call(lambda: zyt.scan("Si", hkl=(4, 0, 0), energies=energies), m) / POINTS

    def xrl_loop():
        for e in energies:
            xrl_pair(e)
    xrl_scan = per_call(xrl_loop, 1 if QUICK else 3) / POINTS

    lib = library_ns()
    lib_calc = lib.get("BM_Zyt_Mode0_Si400")
    lib_scan = lib.get("BM_Zyt_Mode3_Si400_Scan")

    rows = [
        ("zyt.calc Si 400 Cu-Ka1", calc, lib_calc, "library mode 0", 2.0),
        ("zyt.calc Si 400 Cu-Ka1", calc, xrl * 1e9, "xraylib F(000)+F(400)", 3.0),
        ("zyt.calc + as_dict()", calc_read, xrl * 1e9, "xraylib F(000)+F(400)", None),
        ("zyt.scan per point, 2000 energies", scan, lib_scan, "library mode 3", None),
        ("zyt.scan per point, 2000 energies", scan, xrl_scan * 1e9, "xraylib loop", 1.0),
    ]
    print(f"{'case':38} {'us':>8}   {'reference':24} {'us':>8} {'ratio':>6}  target")
    over = False
    for name, t, ref_ns, ref_name, target in rows:
        us = t * 1e6
        ref = f"{ref_ns / 1e3:8.2f}" if ref_ns else "       -"
        ratio = us / (ref_ns / 1e3) if ref_ns else None
        mark = ""
        if target and ratio is not None and ratio > target:
            mark, over = " *", True
        print(f"{name:38} {us:8.2f}   {ref_name:24} {ref} {'%6.2f' % ratio if ratio else '     -'}  "
              f"{'<= %g' % target if target else '-'}{mark}")
    print(f"{'zyt.scan per point, target':38} {scan * 1e6:8.2f}   {'(absolute)':24} {'':8} {'':6}  "
          f"<= 5 us{' *' if scan * 1e6 > 5 else ''}")
    over = over or scan * 1e6 > 5
    same = byte_identical()
    print("document of zyt.calc as the text of zyt calc --json:",
          "byte-identical" if same else "not built" if same is None else "DIFFERENT *")
    if over:
        print("(* above its target)")
    return 0 if same is not False else 1


if __name__ == "__main__":
    sys.exit(main())
