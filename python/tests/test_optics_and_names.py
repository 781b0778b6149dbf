"""Mirrors, filters and typed material names: the same documents and
texts as the zyt program's, since both run on the host library."""
import json
import subprocess
import warnings

import numpy as np
import pytest

import zyt
from zyt import _native

PROGRAM = _native._BUILD / "bin" / "zyt"


def program(*args):
    if not PROGRAM.is_file():
        pytest.skip(f"the zyt program is not built ({PROGRAM})")
    return subprocess.run([str(PROGRAM), *args], capture_output=True, text=True)


def program_json(*args):
    p = program(*args, "--json")
    assert p.returncode == 0, p.stderr
    return json.loads(p.stdout)


def quiet(fn, *args, **kw):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return fn(*args, **kw)


MIRRORS = [
    # (program's options, Python's arguments)
    (["--code", "Pt", "--energy", "10"], dict(code="Pt", energy=10)),
    (["--code", "Si", "--layer", "Rh,300,4", "--roughness", "3", "--angle", "3", "--from", "5", "--to", "30",
      "--points", "26"],
     dict(code="Si", layers=[("Rh", 300, 4)], roughness=3, angle=3, from_=5, to=30, points=26)),
    (["--code", "Si", "--period", "W,12", "--period", "B4C,18,,2.52", "--periods", "10", "--line", "Cu-Ka1",
      "--unit", "deg", "--angle-to", "4", "--points", "201"],
     dict(code="Si", period=[{"code": "W", "thickness": 12}, ("B4C", 18, None, 2.52)], periods=10,
          line="Cu-Ka1", unit="deg", angle_to=4, points=201)),
]


@pytest.mark.parametrize("options,arguments", MIRRORS)
def test_mirror_is_the_programs_document(options, arguments):
    want = program_json("mirror", *options)
    m = quiet(zyt.mirror, **arguments)
    assert m.as_dict() == want
    x = "angle_mrad" if want["against"] == "angle" else "energy_kev"
    for column in (x, "reflectivity", "reflectivity_s", "reflectivity_p"):
        assert isinstance(getattr(m, column), np.ndarray)
        assert getattr(m, column).tolist() == want[column]
    assert len(m) == len(want[x])
    if want["against"] == "angle":
        assert m.critical_angle_mrad == want["critical_angle_mrad"] > 0
        # Total reflection below the critical angle, nearly none far above it.
        assert m.reflectivity[1] > 0.9 > 0.01 > m.reflectivity[-1]
    if "period" in arguments:
        assert m.period_angstrom == pytest.approx(30) and m.bragg_peaks


def test_pt_mirror_takes_from_as_a_documents_field():
    body = {"code": "Pt", "angle": 3, "from": 5, "to": 30, "points": 11}
    m = zyt.mirror(**body)
    assert m.as_dict()["energy_kev"][0] == 5 and m.energy_kev[-1] == 30
    with pytest.raises(TypeError, match="unexpected keyword argument 'form'"):
        zyt.mirror("Pt", angle=3, form=5)


FILTERS = [
    (["--filter", "Be,25", "--filter", "Kapton,50", "--energy", "8"],
     dict(filters=[("Be", 25), {"code": "Kapton", "thickness_um": 50}], energy=8)),
    (["--filter", "Be,25", "--filter", "Kapton,50,1.42", "--from", "5", "--to", "30", "--points", "51"],
     dict(filters=[("Be", 25), ("Kapton", 50, 1.42)], from_=5, to=30, points=51)),
]


@pytest.mark.parametrize("options,arguments", FILTERS)
def test_filter_is_the_programs_document(options, arguments):
    want = program_json("filter", *options)
    f = quiet(zyt.filter, **arguments)
    assert f.as_dict() == want
    if isinstance(want["energy_kev"], list):
        assert isinstance(f.transmission, np.ndarray) and f.transmission.tolist() == want["transmission"]
        assert isinstance(f.filters[1]["mass_attenuation_cm2_g"], np.ndarray)
        assert np.all(np.diff(f.transmission) > 0)  # no edge of Be, C, N, O from 5 to 30 keV
    else:
        # 25 um Be and 50 um Kapton at 8 keV absorb about 0.5 % and 4.3 % with scattering.
        assert f.filters[0]["transmission"] == pytest.approx(0.9948, abs=0.001)
        assert f.filters[1]["transmission"] == pytest.approx(0.957, abs=0.003)
        assert f.transmission == pytest.approx(f.filters[0]["transmission"] * f.filters[1]["transmission"])


# (program's options, Python's call): the host's refusal, in the same words.
REFUSED = [
    (["filter", "--filter", "Be,-1", "--energy", "8"], lambda: zyt.filter([("Be", -1)], energy=8)),
    (["filter", "--filter", "Be,25", "--energy", "8", "--from", "5"],
     lambda: zyt.filter([("Be", 25)], energy=8, from_=5)),
    (["mirror", "--code", "Pt", "--layer", "Rh,-5", "--energy", "10"],
     lambda: zyt.mirror("Pt", layers=[("Rh", -5)], energy=10)),
    (["mirror", "--code", "ABCDEFGHIJKLMNOPQRSTUV", "--energy", "10"],
     lambda: zyt.mirror("ABCDEFGHIJKLMNOPQRSTUV", energy=10)),
]


@pytest.mark.parametrize("options,call", REFUSED)
def test_bad_requests_raise_value_error_with_the_hosts_text(options, call):
    p = program(*options)
    assert p.returncode == 2 and p.stderr.startswith("zyt: "), p.stderr
    with pytest.raises(ValueError) as e:
        call()
    assert str(e.value) == p.stderr.splitlines()[0][len("zyt: "):]


@pytest.mark.parametrize("call,text", [
    (lambda: zyt.mirror("Pt", energy=10, angle=3),
     "angle makes a curve against energy: give from and to, not line, wave or energy"),
    (lambda: zyt.mirror("Pt", energy=10, from_=5), "from and to are energies of a curve against energy: give angle too"),
    (lambda: zyt.mirror("Pt", energy=10, wave=1.0), "give one of line, wave and energy"),
    (lambda: zyt.mirror("Pt", unit="rad"), "unit: 'mrad' or 'deg'"),
    (lambda: zyt.mirror("Pt", layers=[{"code": "Rh", "thick": 3}]), "layers[0]: unknown field 'thick'"),
    (lambda: zyt.mirror("Pt", layers=[("Rh",)]), "layers[0]: expected (code, thickness, roughness, rho), got ('Rh',)"),
    (lambda: zyt.mirror("Pt", layers=[("Rh", "thick")]), "thickness: 'thick' is not a number"),
    (lambda: zyt.filter([("Be", 25)], energy=8, points=3), "points belongs to a curve, not with energy"),
    (lambda: zyt.filter("Be,25"), "filters: expected a list of filters"),
    (lambda: zyt.filter([{"thickness_um": 3}]), "filters[0]: code missing"),
])
def test_bad_arguments_raise_value_error(call, text):
    with pytest.raises(ValueError) as e:
        call()
    assert str(e.value) == text


def test_a_material_the_library_refuses_raises_zyt_error_as_the_program_says():
    p = program("mirror", "--code", "Unobtainium", "--energy", "10")
    assert p.returncode == 1
    with pytest.raises(zyt.ZytError) as e:
        zyt.mirror("Unobtainium", energy=10)
    assert e.value.reason and f"zyt: {e.value.reason}" == p.stderr.splitlines()[0]


@pytest.mark.parametrize("typed,code,note", [
    ("kapton", "Kapton", "kapton → Kapton"),
    ("silicon", "Si", "silicon → Si"),
    ("Silicon", "Si", "Silicon → Si"),
    ("fused silica", "FusedSilica", "fused silica → FusedSilica"),
    ("Si", "Si", None),
])
def test_names_as_users_type_them_resolve_as_the_programs(typed, code, note):
    r = quiet(zyt.calc, typed)
    assert r.code == code and r.notes == ([note] if note else [])
    assert r.as_dict() == program_json("calc", "--code", typed)
    s = quiet(zyt.scan, typed, energies=[8.0, 9.0])
    assert s.notes == ([note] if note else [])
    assert s.xr0[0] == quiet(zyt.calc, code, energy=8.0).xr0


def test_a_name_that_means_no_code_stays_an_unknown_material():
    with pytest.raises(zyt.ZytError) as e:
        zyt.calc("unobtainium")
    assert e.value.code == 5 and e.value.reason.startswith("unknown material 'unobtainium'")


def test_a_curve_outside_the_atom_datas_band_warns_as_the_program_does():
    want = program_json("mirror", "--code", "Pt", "--angle", "3", "--from", "2", "--to", "10", "--points", "9")
    assert want["warnings"]
    with pytest.warns(zyt.ZytWarning) as caught:
        m = zyt.mirror("Pt", angle=3, from_=2, to=10, points=9)
    assert [str(w.message) for w in caught] == want["warnings"] == m.warnings
