import json
import math
import os
import re
import struct
import subprocess
import sys
import threading
import warnings
from pathlib import Path

import pytest

import zyt
from zyt import _native


def f32(x):
    """x rounded to a 32-bit float, as the library stores it."""
    return struct.unpack("f", struct.pack("f", x))[0]


def test_default_request_is_silicon_400_at_cu_ka1():
    r = zyt.calc()
    assert (r.code, r.symmetry, r.symmetry_name, r.line) == ("Si", 1, "Cubic", "Cu-Ka1")
    assert r.components == [{"element": "Si", "atoms": 8, "occupation": 1.0}]
    assert r.wavelength == pytest.approx(1.5406, abs=2e-4)
    assert r.energy == pytest.approx(zyt.HC / r.wavelength)
    assert r.lattice[0] == pytest.approx(5.431, abs=1e-3)
    assert r.lattice[3:] == (90.0, 90.0, 90.0)
    assert r.density == pytest.approx(2.329, rel=1e-3)
    assert r.xr0 < 0 < r.xi0
    assert r.edge_element == "Si"
    assert r.ierr == 0 and r.messages == []
    [refl] = r.reflections
    assert refl.hkl == (4, 0, 0)
    assert refl.bragg_angle == pytest.approx(34.56, abs=0.01)
    assert refl.d_spacing == pytest.approx(r.lattice[0] / 4)
    assert refl.xrh_mod > 0 and refl.xid_mod > 0


def test_derived_values():
    r = zyt.calc()
    # The values are the library's floats in their shortest decimal form, as
    # the program's JSON has them; delta and beta are exact halves of those floats.
    assert f32(r.delta) == f32(-r.xr0 / 2)
    assert f32(r.beta) == f32(r.xi0 / 2)
    assert r.critical_angle_rad == pytest.approx(math.sqrt(-r.xr0))
    assert r.absorption_length_um == pytest.approx(
        r.wavelength / (2 * math.pi * r.xi0) * 1e-4)
    refl = r.reflections[0]
    # Bragg's law ties the angle to the d-spacing computed from the cell.
    assert math.sin(math.radians(refl.bragg_angle)) == pytest.approx(
        r.wavelength / (2 * refl.d_spacing), rel=1e-6)
    assert refl.xih_over_xrh == pytest.approx(refl.xid_mod / refl.xrh_mod)


def test_matches_the_c_host():
    """The module's numbers are the C API's numbers, bit for bit."""
    # The build puts the C host beside its own copy of the data.
    exe = _native._BUILD / "examples" / "zyt_example_c"
    if not exe.is_file():
        pytest.skip("zyt_example_c not built")
    out = subprocess.run([str(exe)], capture_output=True, text=True, check=True).stdout
    c = {k: float(v) for k, v in (line.split() for line in out.splitlines())}
    r = zyt.calc()
    refl = r.reflections[0]
    mine = {"wavelength": r.wavelength, "symmetry": r.symmetry, "density": r.density,
            "lattice_a": r.lattice[0], "xr0": r.xr0, "xi0": r.xi0,
            "edge_energy": r.edge_energy, "bragg_angle": refl.bragg_angle,
            "xrh_mod": refl.xrh_mod, "xrh_phase": refl.xrh_phase, "xid_mod": refl.xid_mod,
            "xid_phase": refl.xid_phase, "xiq_mod": refl.xiq_mod, "xiq_phase": refl.xiq_phase}
    assert {k: f32(v) for k, v in c.items()} == {k: f32(v) for k, v in mine.items()}


@pytest.mark.parametrize("hkl", [(4, 0, 0), [(4, 0, 0)], "4,0,0", "400", ["400"]])
def test_hkl_forms(hkl):
    assert zyt.calc(hkl=hkl).reflections[0].hkl == (4, 0, 0)


def test_hkl_as_numpy_arrays_and_tuples_alike():
    numpy = pytest.importorskip("numpy")
    by_tuple = zyt.calc("GaAs", hkl=((1, 1, 1), (2, 2, 0)))
    for hkl in (numpy.array([[1, 1, 1], [2, 2, 0]]), [numpy.array([1, 1, 1]), (2, 2, 0)],
                numpy.array([[1.0, 1.0, 1.0], [2.0, 2.0, 0.0]])):
        got = zyt.calc("GaAs", hkl=hkl)
        assert [r.hkl for r in got.reflections] == [(1, 1, 1), (2, 2, 0)]
        assert [type(i) for i in got.reflections[0].hkl] == [int] * 3
        assert got.as_dict() == by_tuple.as_dict()
    one = zyt.calc(hkl=numpy.array([4, 0, 0], dtype=numpy.int16))
    assert one.reflections[0].hkl == (4, 0, 0)
    with pytest.raises(ValueError):
        zyt.calc(hkl=numpy.array([4.5, 0, 0]))


def test_version():
    assert zyt.__version__.count(".") == 2
    assert zyt.calc().as_dict()["version"] == zyt.__version__


def test_wavelength_forms_agree():
    by_line = zyt.calc()
    by_wave = zyt.calc(wave=by_line.wavelength)
    assert by_wave.line == ""
    assert (by_wave.xr0, by_wave.xi0) == (by_line.xr0, by_line.xi0)
    by_energy = zyt.calc(energy=zyt.HC / by_line.wavelength)
    assert by_energy.wavelength == pytest.approx(by_line.wavelength, rel=1e-6)


def test_code_alone_asks_for_zero_order_only():
    r = zyt.calc("Si")
    assert r.reflections == []
    assert r.xr0 == zyt.calc().xr0


def test_several_reflections_and_symmetric_phases():
    r = zyt.calc("Si", hkl=[(1, 1, 1), (-1, -1, -1), (2, 2, 0)])
    a, b, c = r.reflections
    assert a.xrh_mod == pytest.approx(b.xrh_mod)
    assert a.xrh_phase == pytest.approx(-b.xrh_phase)
    assert c.bragg_angle > a.bragg_angle


def test_hexagonal_four_index_form():
    three = zyt.calc("Graphite", hkl=(0, 0, 2))
    four = zyt.calc("Graphite", hkl=(0, 0, 0, 2))
    assert three.symmetry == 2
    assert three.reflections[0].xrh_mod == four.reflections[0].xrh_mod
    assert three.reflections[0].d_spacing == pytest.approx(three.lattice[2] / 2)


@pytest.mark.parametrize("code", ["Si", "Graphite", "Quartz", "Calcite", "Rutile", "KTP"])
def test_d_spacing_agrees_with_the_library_bragg_angle(code):
    """The d-spacing computed from the returned cell and the library's Bragg
    angle obey Bragg's law, for every crystal system the database holds."""
    r = zyt.calc(code, hkl=[(1, 0, 1), (1, 1, 1), (2, 1, 3), (0, 1, 2)], wave=0.5)
    for refl in r.reflections:
        assert math.sin(math.radians(refl.bragg_angle)) == pytest.approx(
            r.wavelength / (2 * refl.d_spacing), rel=1e-5), (code, refl.hkl)


def test_formula_with_density():
    r = zyt.calc("H2O", rho=1.0)
    assert r.symmetry == 8 and r.symmetry_name == "** Amorphous **"
    assert sorted(r.elem) == ["H", "O"]
    assert r.density == 1.0
    assert r.xr0 < 0 < r.xi0


def test_occupation_in_percent_and_fraction_agree():
    half = zyt.calc("Si", occup=[0.5])
    percent = zyt.calc("Si", occup=[50])
    assert half.occup == [0.5] and percent.occup == [0.5]
    assert half.xr0 == percent.xr0
    assert half.xr0 == pytest.approx(zyt.calc("Si").xr0 / 2, rel=1e-6)


@pytest.mark.parametrize("kwargs, code, lines", [
    ({"code": "H2O"}, -2, ["The folowing structure parameters are required:", "Density"]),
    ({"hkl": (0, 0, 0)}, 1, ["Reflection    indices are not specified!"]),
    ({"code": "Si", "symmetry": 2}, 3,
     ["ZYT -- E R R O R:", "", "Symmetry of structure <Si                  > - is not "
      "Hexagonal/Threegonal"]),
])
def test_failures_carry_code_and_lines(kwargs, code, lines):
    with pytest.raises(zyt.ZytError) as e:
        zyt.calc(**kwargs)
    assert e.value.code == code
    assert e.value.lines == lines


@pytest.mark.parametrize("code", range(1, 9))
def test_symmetry_names_are_the_library_s(code):
    """The module's names are those the library writes into its own messages."""
    material = "Graphite" if code == 1 else "Si"
    with pytest.raises(zyt.ZytError) as e:
        zyt.calc(material, symmetry=code)
    assert e.value.code == 3
    assert e.value.lines[2] == f"Symmetry of structure <{material:<20}> - is not {zyt.symmetry_name(code)}"


def test_text_lengths_are_the_header_s():
    """The lengths the module names are those zyt.h defines."""
    text = (Path(__file__).resolve().parents[2] / "include" / "zyt.h").read_text()
    header = {m.group(1): int(m.group(2))
              for m in re.finditer(r"^#define ZYT_(\w+_LEN|MAX_COMP|MSG_LINES)\s+(\d+)\b", text, re.M)}
    assert len(header) == 7
    assert {name: getattr(zyt, name) for name in header} == header


def test_absent_reflection_keeps_inner_blank_lines():
    with pytest.raises(zyt.ZytError) as e:
        zyt.calc(hkl=(20, 0, 0))
    assert e.value.code == 5
    lines = e.value.lines
    assert lines[:3] == ["W A R N I N G :", "", "Reflex (20 0 0) does not exist for this wavelength:"]
    assert lines[3].startswith("wave/2d=")
    assert len(lines) == 4  # the trailing blank line is dropped


def test_unknown_code():
    with pytest.raises(zyt.ZytError) as e:
        zyt.calc("NoSuchThing")
    assert e.value.code == 5
    assert any("structure code <NoSuchThing> not found" in l for l in e.value.lines)
    assert "NoSuchThing" in str(e.value)


@pytest.mark.parametrize("kwargs", [
    {"code": "A" * 21},
    {"line": "Cu-Ka1x"},
    {"line": " "},
    {"elem": ["Si", "Germ"] + ["Toolong"]},
    {"elem": ["H"] * 11},
    {"hkl": (1, 0, 0, 2)},
    {"hkl": (1, 0)},
    {"hkl": (4.5, 0, 0)},
    {"wave": 1.0, "energy": 8.0},
    {"wave": 0.0},
    {"energy": -1.0},
    {"energy": 1e-45},
    {"rho": math.nan},
    {"rho": -1.0},
    {"lattice": [1] * 7},
    {"symmetry": 9},
    {"mode": 6},
    {"code": "Si\tGe"},
])
def test_bad_arguments_raise_value_error(kwargs):
    with pytest.raises(ValueError):
        zyt.calc(**kwargs)


def test_library_warning_goes_through_warnings(tmp_path):
    # A copy of the data with As on the shell model, which has no answer this
    # far below its edges; the data directory is fixed per process.
    data = _native.data_dir()
    if data is None or not (data / "atom.zyt").is_file():
        pytest.skip("no database directory found")
    root = Path(__file__).resolve().parents[2]
    subprocess.run([sys.executable, str(root / "tests" / "fixtures" / "shell_model" / "make_data.py"),
                    str(data), str(tmp_path / "shell")], check=True)
    env = dict(os.environ, ZYT_DATA_DIR=str(tmp_path / "shell"))
    env["PYTHONPATH"] = str(Path(zyt.__file__).resolve().parent.parent)
    code = """if 1:
        import warnings, zyt
        with warnings.catch_warnings(record=True) as w:
            warnings.simplefilter("always")
            r = zyt.calc("GaAs", energy=0.1)
        assert r.ierr == 0 and r.messages[0].startswith("CROSEC:"), r.messages
        assert any(issubclass(x.category, zyt.ZytWarning) and
                   "CROSEC: too long wave for element <As" in str(x.message) for x in w), w
        """
    proc = subprocess.run([sys.executable, "-c", code], env=env, cwd=tmp_path,
                          capture_output=True, text=True)
    assert proc.returncode == 0, proc.stderr


def test_list_names():
    lines = zyt.list_names("wave")
    assert "Cu-Ka1" in lines
    assert lines == sorted(lines, key=str.upper)
    assert "Si" in zyt.list_names("atom")
    assert zyt.list_names("WAVE") == lines
    coord = zyt.list_names("coord")
    assert "Si" in coord
    crystals = zyt.list_names("coord", ckey=1)
    amorphous = zyt.list_names("coord", ckey=-1)
    assert crystals and amorphous
    assert not set(crystals) & set(amorphous)
    assert set(crystals) | set(amorphous) <= set(coord)
    assert zyt.list_names("group")


@pytest.mark.parametrize("args, code, line", [
    (("coord", 2, 0, 0), 1, "Invalid Xkey= 2"),
    (("coord.dat",), 3, "Invalid Zyt file: coord.dat"),
    (("atom", 1), 200, "Conflicting material selection filters specified,"),
])
def test_list_failures(args, code, line):
    with pytest.raises(zyt.ZytError) as e:
        zyt.list_names(*args)
    assert e.value.code == code
    assert e.value.lines[0] == line


def test_scan_matches_single_requests():
    energies = [8.0, 9.0, 10.0]
    s = zyt.scan("Si", hkl=[(4, 0, 0), (1, 1, 1)], energies=energies)
    assert len(s) == 3 and s.hkl == [(4, 0, 0), (1, 1, 1)]
    for i, e in enumerate(energies):
        r = zyt.calc("Si", hkl=[(4, 0, 0), (1, 1, 1)], energy=e)
        assert s.wavelength[i] == r.wavelength
        assert (s.xr0[i], s.xi0[i]) == (r.xr0, r.xi0)
        assert s.edge_energy[i] == r.edge_energy and s.edge_element[i] == r.edge_element
        for j, refl in enumerate(r.reflections):
            assert s.bragg_angle[i][j] == refl.bragg_angle
            assert s.xrh_mod[i][j] == refl.xrh_mod
            assert s.xid_phase[i][j] == refl.xid_phase
            assert s.xiq_mod[i][j] == refl.xiq_mod


def test_scan_leaves_absent_reflections_empty():
    # 400 of Si needs more than about 4.6 keV; 111 exists from about 2 keV.
    s = zyt.scan("Si", hkl=[(4, 0, 0), (1, 1, 1)], energies=[3.0, 8.0])
    assert math.isnan(s.bragg_angle[0][0]) and s.bragg_angle[0][1] > 0
    assert s.bragg_angle[1][0] > 0


def test_scan_by_wavelength_and_its_argument_checks():
    s = zyt.scan("GaAs", waves=[1.2, 1.0])
    assert [f32(w) for w in s.wavelength] == [f32(1.2), f32(1.0)]
    assert s.edge_element[0] == "Ga" or s.edge_element[0] == "As"
    with pytest.raises(ValueError):
        zyt.scan("Si")
    with pytest.raises(ValueError):
        zyt.scan("Si", energies=[8.0], waves=[1.0])
    with pytest.raises(zyt.ZytError) as e:
        zyt.scan("H2O", energies=[8.0])
    assert e.value.code == -2


def test_calls_from_threads_are_serialised():
    expected = zyt.calc().xr0
    got = []

    def work():
        for _ in range(20):
            got.append(zyt.calc().xr0)
    threads = [threading.Thread(target=work) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert got == [expected] * 80


def test_listing_failures_from_threads_keep_their_messages():
    """A failed listing's lines come from the lister's error file, which a
    successful listing of another thread removes."""
    got = []

    def fail():
        for _ in range(500):
            try:
                zyt.list_names("atom", 1)
            except zyt.ZytError as e:
                got.append(e.lines[:1])

    def succeed():
        for _ in range(500):
            zyt.list_names("group")
    threads = [threading.Thread(target=f) for f in (fail, succeed, fail, succeed)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert got == [["Conflicting material selection filters specified,"]] * 1000


def test_finds_the_build_tree_by_itself(tmp_path):
    """Without any environment the module finds the libraries and data of
    the build tree beside it."""
    build = _native._BUILD
    if not (build / "lib" / "libzyt.so").is_file() or not (build / "share" / "zyt" / "coord.zyt").is_file():
        pytest.skip("no build tree beside the package")
    env = {k: v for k, v in os.environ.items() if k not in ("ZYT", "ZYT_LIB_DIR", "ZYT_DATA_DIR")}
    env["PYTHONPATH"] = str(Path(zyt.__file__).resolve().parent.parent)
    code = "import os, zyt; r = zyt.calc(); print(r.code, os.environ['ZYT'])"
    out = subprocess.run([sys.executable, "-c", code], env=env, cwd=tmp_path,
                         capture_output=True, text=True, check=True).stdout.split()
    assert out[0] == "Si"
    assert Path(out[1]) == build / "share" / "zyt"


def test_missing_library_is_a_clear_error(tmp_path):
    env = dict(os.environ, ZYT_LIB_DIR=str(tmp_path))
    env["PYTHONPATH"] = str(Path(zyt.__file__).resolve().parent.parent)
    proc = subprocess.run([sys.executable, "-c", "import zyt; zyt.calc()"], env=env,
                          cwd=tmp_path, capture_output=True, text=True)
    assert proc.returncode != 0
    assert "libzyt.so not found" in proc.stderr and "ZYT_LIB_DIR" in proc.stderr


def test_dynamical_quantities_of_si_111():
    # The hosts compute from the library's floats; the values read here are
    # their shortest decimal forms, which differ by less than 1e-7.
    r = zyt.calc("Si", hkl=(1, 1, 1), energy=8.048)
    f = r.reflections[0]
    th = math.radians(f.bragg_angle)
    chih = math.hypot(f.xrh_mod, f.xid_mod)
    w = 2 * chih / math.sin(2 * th)
    assert f.asymmetry_factor == -1.0 and not f.forbidden and f.ok
    assert f.sigma["darwin_width_urad"] == pytest.approx(w * 1e6, rel=1e-6)
    assert f.pi["darwin_width_urad"] == pytest.approx(w * abs(math.cos(2 * th)) * 1e6, rel=1e-6)
    assert f.refraction_shift_urad == pytest.approx(-r.xr0 / math.sin(2 * th) * 1e6, rel=1e-6)
    assert f.sigma["extinction_length_um"] == pytest.approx(
        r.wavelength * math.sin(th) / (math.pi * chih) * 1e-4, rel=1e-6)
    assert f.sigma["resolution_dE_eV"] == pytest.approx(w / math.tan(th) * 8048, rel=1e-6)
    assert 6.75 < f.sigma["darwin_width_arcsec"] < 7.05 and 1.45 < f.sigma["extinction_length_um"] < 1.55
    a = zyt.calc("Si", hkl=(1, 1, 1), energy=8.048, asym=5).reflections[0]
    b = -math.sin(th - math.radians(5)) / math.sin(th + math.radians(5))
    assert a.asymmetry_factor == pytest.approx(b, rel=1e-6)
    assert a.sigma["darwin_width_urad"] == pytest.approx(w / math.sqrt(abs(b)) * 1e6, rel=1e-6)
    assert a.sigma["exit_width_urad"] == pytest.approx(a.sigma["darwin_width_urad"] * abs(a.asymmetry_factor), rel=1e-12)
    assert 1.05 < f.sigma["curve_fwhm_urad"] / f.sigma["darwin_width_urad"] < 1.07
    assert f.notes == [] and f.bragg_angle_host is None and f.as_dict()["notes"] == []
    # Near backscattering the host's angle; pi flagged where absorption outweighs it.
    back = zyt.calc("Si", hkl=(8, 8, 0), energy=12.915).reflections[0]
    assert back.bragg_angle == 90 and back.bragg_angle_host == pytest.approx(89.276957, abs=1e-6)
    weak = zyt.calc("Si", hkl=(4, 0, 0), energy=6.456986).reflections[0]
    assert weak.notes == ["pi: C|chih| below xi0: absorption outweighs the reflection"]
    assert weak.pi["curve_fwhm_urad"] is None and weak.sigma["peak_reflectivity"] > 0.9
    with pytest.raises(ValueError, match="asym"):
        zyt.calc("Si", hkl=(1, 1, 1), asym=90)


def test_one_impossible_reflection_does_not_sink_the_others():
    with pytest.warns(zyt.ZytWarning, match="does not exist at this wavelength"):
        r = zyt.calc("Si", hkl=[(1, 1, 1), (20, 0, 0), (4, 0, 0)])
    ok, bad, last = r.reflections
    assert ok.ok and last.ok and not bad.ok and bad.ierr == 5 and bad.bragg_angle is None
    assert bad.error == "does not exist at this wavelength (\u03bb/2d = %.6f)" % bad.lambda_over_2d
    alone = zyt.calc("Si", hkl=[(1, 1, 1), (4, 0, 0)]).reflections
    assert [ok.as_dict(), last.as_dict()] == [x.as_dict() for x in alone]
    with pytest.raises(zyt.ZytError) as e:
        zyt.calc("Si", hkl=[(1, 1, 1), (20, 0, 0)], strict=True)
    assert e.value.code == 5 and e.value.lines[0] == "W A R N I N G :"
    with pytest.raises(zyt.ZytError):
        zyt.calc("Si", hkl=(20, 0, 0))


def test_forbidden_reflections_and_phases():
    f = zyt.calc("Si", hkl="2 0 0").reflections[0]
    assert f.forbidden and f.xrh_phase is None and f.sigma["darwin_width_urad"] is None
    f = zyt.calc("Sapphire", hkl=(0, 0, 0, 3)).reflections[0]
    assert f.forbidden and f.xrh_mod > 0 and f.xrh_phase is None
    # The library gives -1 here; pi reads 1.
    f = zyt.calc("Quartz", hkl=(-2, 2, 0), wave=0.7).reflections[0]
    assert f.xrh_phase == 1.0
    assert zyt.phase_over_pi(-1.0) == 1.0 and math.copysign(1, zyt.phase_over_pi(-0.0)) == 1
    assert zyt.phase_over_pi(-0.99999994) == 1.0 and zyt.phase_over_pi(-0.9999) == -0.9999


# The cases every host answers alike (names are the other hosts' for now).
HOST_CASES = json.loads((Path(__file__).resolve().parents[2] / "tests" / "fixtures" / "host" /
                         "cases.json").read_text(encoding="utf-8"))


def test_shared_host_cases():
    for case in HOST_CASES["phases"]:
        f = zyt.calc(case["code"], hkl=tuple(case["hkl"]), line=case["line"]).reflections[0]
        assert f.xrh_phase == case["xrh_phase"], case
    for case in HOST_CASES["crystal_systems"]:
        r = zyt.calc(case["code"])
        assert (r.symmetry_name, r.crystal_system) == (case["symmetry_name"], case["crystal_system"])
    for case in HOST_CASES["edges"]:
        r = zyt.calc(case["code"], energy=case["energy"])
        assert (repr(r.edge_energy), r.edge_element) == (case["edge_energy"], case["edge_element"])


def test_energy_is_converted_with_the_current_hc_and_echoed():
    r = zyt.calc("GaAs", hkl=(0, 0, 4), energy=10.35)
    assert r.energy == 10.35 and f32(r.wavelength) == f32(zyt.HC / 10.35)
    by_wave = zyt.calc("GaAs", hkl=(0, 0, 4), wave=zyt.HC / 10.35)
    assert r.reflections[0].bragg_angle == by_wave.reflections[0].bragg_angle
    with pytest.warns(zyt.ZytWarning, match="outside the 4-40 keV band"):
        r = zyt.calc("Si", energy=2.0)
    assert r.warnings == ["outside the 4-40 keV band of the atom data: values are extrapolated"]
    for kw in ({"energy": 0.05}, {"energy": 2000.0}, {"wave": 200.0}):
        with pytest.raises(ValueError, match="beyond the atom data"):
            zyt.calc("Si", **kw)
    with pytest.raises(ValueError, match="beyond the atom data"):
        zyt.scan("Si", energies=[5.0, 0.05])


def test_scan_darwin_width_is_that_of_calc():
    s = zyt.scan("Si", hkl=[(4, 0, 0), (1, 1, 1)], energies=[8.0, 10.0], asym=2.0)
    one = zyt.calc("Si", hkl=[(4, 0, 0), (1, 1, 1)], energy=10.0, asym=2.0).reflections
    assert s.darwin_width_sigma_urad[1][0] == one[0].sigma["darwin_width_urad"]
    assert s.darwin_width_pi_urad[1][1] == one[1].pi["darwin_width_urad"]
    assert all(-1 < p <= 1 for row in s.xrh_phase for p in row)


CIF = Path(__file__).resolve().parents[2] / "tests" / "fixtures" / "cif"


def test_cif_entry_is_that_of_zyt_db_show():
    e = zyt.read_cif(str(CIF / "nacl.cif"), code="MyNaCl")
    assert (e["code"], e["symmetry"], e["symmetry_name"], e["atoms"]) == ("MyNaCl", 1, "Cubic", 8)
    zyt_program = _native._BUILD / "bin" / "zyt"
    if zyt_program.is_file():
        shown = subprocess.run([str(zyt_program), "db", "show", str(CIF / "nacl.cif"), "--code", "MyNaCl"],
                               capture_output=True, text=True, check=True).stdout
        assert e["text"] == shown
    with pytest.raises(ValueError, match="refuse_no_cell.cif"):
        zyt.read_cif(str(CIF / "refuse_no_cell.cif"))


def test_cif_added_to_a_database_of_ones_own(tmp_path):
    db = tmp_path / "mydb"
    assert zyt.init_db(str(db)) == ["coord.zyt", "atom.zyt", "wave.zyt", "group.zyt"]
    with pytest.raises(ValueError, match="already holds"):
        zyt.init_db(str(db))
    # The libraries take their database directory once per process.
    code = f"""if 1:
        import zyt
        e = zyt.add_cif({str(db)!r}, {str(CIF / 'nacl.cif')!r}, code="MyNaCl")
        assert abs(e["density"] - 2.1635) < 1e-4, e
        assert zyt.calc("MyNaCl", hkl=(2, 0, 0)).as_dict()["xr0"] == zyt.calc("NaCl").as_dict()["xr0"]
        before = open({str(db / 'coord.zyt')!r}).read()
        try:
            zyt.add_cif({str(db)!r}, {str(CIF / 'nacl.cif')!r}, code="MyNaCl")
        except ValueError as err:
            assert "MyNaCl" in str(err), err
        else:
            raise AssertionError("the same code twice")
        assert open({str(db / 'coord.zyt')!r}).read() == before
        """
    env = dict(os.environ, ZYT_DATA_DIR=str(db))
    env["PYTHONPATH"] = str(Path(zyt.__file__).resolve().parent.parent)
    proc = subprocess.run([sys.executable, "-c", code], env=env, cwd=tmp_path,
                          capture_output=True, text=True)
    assert proc.returncode == 0, proc.stderr
