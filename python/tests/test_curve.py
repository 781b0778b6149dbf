import json
import os
import subprocess
import warnings

import pytest

import zyt
from zyt import _native

numpy = pytest.importorskip("numpy")


def cli_json(*args):
    """The document of the zyt program of this build for the same request."""
    program = _native._BUILD / "bin" / "zyt"
    if not program.is_file():
        pytest.skip("the zyt program is not built")
    env = dict(os.environ)
    env["ZYT"] = os.path.join(zyt.data_dir(), "")
    proc = subprocess.run([str(program), *args, "--json"], capture_output=True, text=True, env=env)
    assert proc.returncode == 0, proc.stderr
    return json.loads(proc.stdout)


CURVES = [
    # (CLI arguments, Python arguments)
    (["--hkl", "3,3,3", "--energy", "8"], dict(hkl=(3, 3, 3), energy=8.0)),
    (["--hkl", "3,3,3", "--energy", "8", "--thickness", "10", "--polarisation", "pi"],
     dict(hkl="333", energy=8.0, thickness=10.0, polarisation="pi")),
    (["--hkl", "3,3,3", "--energy", "8", "--scan", "energy", "--from", "-2", "--to", "2",
      "--points", "101", "--polarisation", "unpolarised"],
     dict(hkl=[3, 3, 3], energy=8.0, scan="energy", from_=-2, to=2, points=101,
          polarisation="unpolarised")),
    (["--hkl", "2,2,0", "--energy", "20", "--geometry", "laue", "--thickness", "50",
      "--asym", "5"],
     dict(hkl=(2, 2, 0), energy=20.0, geometry="laue", thickness=50, asym=5.0)),
]


@pytest.mark.parametrize("cli,kwargs", CURVES)
def test_curve_is_the_programs_document(cli, kwargs):
    c = zyt.curve("Si", **kwargs)
    assert c.as_dict() == cli_json("curve", "--code", "Si", *cli)


def test_curve_points_are_arrays_and_figures_attributes():
    thick = zyt.curve("Si", hkl=(3, 3, 3), energy=8.0)
    doc = thick.as_dict()
    for name in ("angle_urad", "reflectivity", "transmission"):
        a = getattr(thick, name)
        assert isinstance(a, numpy.ndarray) and a.dtype == float
        assert a.tolist() == doc[name]
    assert len(thick) == 501
    for name in ("peak_reflectivity", "fwhm_urad", "integrated_reflectivity_urad", "centre_offset_urad",
                 "bragg_angle", "d_spacing", "asymmetry_factor"):
        assert getattr(thick, name) == doc[name]
    assert 0.5 < thick.peak_reflectivity < 1
    assert thick.fwhm_urad > 0 and thick.centre_offset_urad > 0
    # The peak of the points is the figure.
    assert thick.reflectivity.max() == pytest.approx(thick.peak_reflectivity, rel=1e-3)
    plate = zyt.curve("Si", hkl=(3, 3, 3), energy=8.0, thickness=10.0)
    assert plate.thickness_um == 10.0
    # A 10 um plate lets part of the beam through, which a thick crystal does not.
    assert plate.peak_reflectivity < thick.peak_reflectivity
    assert plate.transmission.max() > 0.01
    energy = zyt.curve("Si", hkl=(3, 3, 3), energy=8.0, scan="energy")
    assert energy.energy_ev.shape == energy.reflectivity.shape
    assert energy.fwhm_ev > 0 and "angle_urad" not in energy.as_dict()
    with pytest.raises(AttributeError):
        energy.angle_urad
    # The fields of the document are the arguments: from too.
    body = {"hkl": (3, 3, 3), "energy": 8.0, "scan": "energy", "from": -1, "to": 1, "points": 21}
    by_body = zyt.curve("Si", **body)
    assert by_body.energy_ev[0] == -1 and by_body.energy_ev[-1] == 1
    assert by_body.as_dict() == zyt.curve("Si", hkl=(3, 3, 3), energy=8.0, scan="energy", from_=-1, to=1,
                                          points=21).as_dict()
    with pytest.raises(TypeError):
        zyt.curve("Si", hkl=(3, 3, 3), range=(1, 2))
    # as_dict is a copy: changing it changes nothing of the result.
    doc["reflectivity"][0] = -1.0
    assert thick.as_dict()["reflectivity"][0] != -1.0


def test_reflections_are_the_programs_document():
    r = zyt.reflections("GaAs", line="Cu-Ka1")
    assert r.as_dict() == cli_json("reflections", "--code", "GaAs", "--line", "Cu-Ka1")
    limited = zyt.reflections("GaAs", energy=8.0, stol=0.5, sort="strength", allowed=True)
    assert limited.as_dict() == cli_json("reflections", "--code", "GaAs", "--energy", "8", "--stol", "0.5",
                                         "--sort", "strength", "--allowed")
    assert r.reflections[0]["hkl"] == [1, 0, 0] and r.reflections[0]["forbidden"]
    first = next(x for x in r if not x["forbidden"])
    assert first["hkl"] == [1, 1, 1] and first["count"] > 1
    assert len(r) == len(r.reflections) and list(r) == r.reflections
    assert r.min_d_spacing == pytest.approx(r.wavelength / 2)
    assert sum(x["strongest"] for x in r) == 1
    assert all(not x["forbidden"] for x in limited)
    assert [x["xrh_mod"] for x in limited] == sorted((x["xrh_mod"] for x in limited), reverse=True)
    # The default crystal is that of the program.
    assert zyt.reflections(dmin=1.0).as_dict() == cli_json("reflections", "--dmin", "1")


BAD = [
    # (function, arguments, the host's text)
    (zyt.curve, dict(hkl=(3, 3, 3), geometry="laue"), "a Laue-case curve needs the thickness of the plate"),
    (zyt.curve, dict(hkl=(3, 3, 3), thickness=-1.0), "the thickness must be a positive number of micrometres"),
    (zyt.curve, dict(hkl=(3, 3, 3), asym=95.0), "the asymmetry angle must lie between -90 and 90 degrees"),
    (zyt.curve, dict(hkl=(3, 3, 3), points=1), "the number of points must be 2 to 1000001"),
    (zyt.curve, dict(hkl=(3, 3, 3), from_=5, to=-5), "the scan range must run from a smaller to a larger offset"),
    (zyt.curve, dict(hkl=(3, 3, 3), to=5), "a scan range needs both ends"),
    (zyt.curve, dict(hkl=(3, 3, 3), to="far"), "to: 'far' is not a number"),
    (zyt.curve, dict(hkl=[(3, 3, 3), (1, 1, 1)]), "hkl: a curve takes exactly one reflection"),
    (zyt.curve, dict(hkl=(2, 0, 0)), "forbidden"),
    (zyt.curve, dict(hkl=(3, 3, 3), geometry="transmission"), "geometry: give bragg or laue"),
    (zyt.curve, dict(hkl=(3, 3, 3), polarisation="circular"), "polarisation: give sigma, pi or unpolarised"),
    (zyt.curve, dict(hkl=(3, 3, 3), scan="time"), "scan: give angle or energy"),
    (zyt.curve, dict(hkl=(3, 3, 3), dispersion="second"), "dispersion: give auto, first-order or exact"),
    (zyt.curve, dict(hkl=(3, 3, 3), thickness="thick"), "thickness: 'thick' is not a number"),
    (zyt.curve, dict(hkl=(3, 3, 3), energy=8.0, line="Cu-Ka1"), "give one of line, wave and energy"),
    (zyt.curve, dict(code="X" * 21, hkl=(3, 3, 3)), "code"),
    (zyt.reflections, dict(stol=-1.0), "the sin(theta)/lambda limit must be a positive number per Angstrom"),
    (zyt.reflections, dict(dmin=0.0), "the d-spacing limit must be a positive number of Angstrom"),
    (zyt.reflections, dict(energy=100.0), "asks for more than 200000 reflections"),
    (zyt.reflections, dict(sort="size"), "sort: give d, angle or strength"),
    (zyt.reflections, dict(code="H2O", rho=1.0), "an amorphous material has no reflections"),
]


@pytest.mark.parametrize("fn,kwargs,text", BAD)
def test_bad_arguments_raise_value_error_with_the_hosts_text(fn, kwargs, text):
    kwargs = dict(kwargs)
    code = kwargs.pop("code", "Si")
    with pytest.raises(ValueError) as e:
        fn(code, **kwargs)
    assert text in str(e.value)
    assert not isinstance(e.value, zyt.ZytError)


def test_failed_material_raises_zyt_error_with_the_reason():
    with pytest.raises(zyt.ZytError) as e:
        zyt.curve("Unobtainium", hkl=(1, 1, 1))
    assert e.value.reason
    with pytest.raises(zyt.ZytError):
        zyt.reflections("H2O")  # a formula without its density


def test_warnings_of_the_host_are_issued():
    with warnings.catch_warnings(record=True) as w:
        warnings.simplefilter("always")
        c = zyt.curve("Si", hkl=(1, 1, 1), energy=3.0, points=11)
    assert c.warnings and any(issubclass(x.category, zyt.ZytWarning) for x in w)
    assert w[0].filename == __file__
