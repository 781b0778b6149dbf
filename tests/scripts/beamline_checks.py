"""The beamline quantities of `zyt calc` checked from the library's own
outputs with the textbook formulas, and the honest-output rules."""
import json
import math
import os
import struct
import subprocess
import sys
import tempfile

SRC, BUILD = sys.argv[1], sys.argv[2]
ZYT = os.path.abspath(os.path.join(BUILD, "bin", "zyt"))
HC = 12.398419843320026
ARCSEC = 180 * 3600 / math.pi
FAILS = []


def fail(what):
    print("FAIL:", what)
    FAILS.append(what)


def check(cond, what):
    if not cond:
        fail(what)


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def zyt(*args):
    p = subprocess.run([ZYT, *args], capture_output=True, text=True, cwd=WORK)
    return p.returncode, p.stdout, p.stderr


def calc_json(*args, rc=0):
    code, out, err = zyt("calc", "--json", *args)
    check(code == rc, f"calc {args}: exit {code}, expected {rc}; {err}")
    return json.loads(out) if out else None, err


def close(a, b, rel, what):
    ok = a is not None and b is not None and math.isclose(a, b, rel_tol=rel)
    check(ok, f"{what}: {a} vs {b}")


def expected(doc, refl, asym=0.0):
    """The formulas, worked from the document's xr0, |xrh|, |xih| and angle."""
    # The library's outputs are 32-bit reals; the JSON holds their shortest text.
    qb, xrh, xid = f32(refl["bragg_angle"]), f32(refl["xrh_mod"]), f32(refl["xid_mod"])
    th = math.radians(qb)
    al = math.radians(asym)
    lam, xr0 = f32(doc["wavelength"]), f32(doc["xr0"])
    g0, gh = math.sin(th - al), -math.sin(th + al)
    b = g0 / gh
    chih = math.hypot(xrh, xid)
    out = {"b": b, "shift": -xr0 * (1 + 1 / abs(b)) / (2 * math.sin(2 * th))}
    for pol, c in (("sigma", 1.0), ("pi", abs(math.cos(2 * th)))):
        w = 2 * c * chih / (math.sqrt(abs(b)) * math.sin(2 * th))
        out[pol] = {"w": w, "ext": lam * math.sqrt(abs(g0 * gh)) / (math.pi * c * chih),
                    "res": w / math.tan(th), "ev": w / math.tan(th) * doc["energy"] * 1e3}
    return out


def same_curve(doc, args, refl, pol, what, rel=1e-5):
    """calc's curve FWHM and peak against `zyt curve` at its 801 points."""
    code, out, err = zyt("curve", "--json", "--points", "801", "--polarisation", pol, *args)
    check(code == 0, f"{what} curve: {code} {err}")
    c = json.loads(out)
    got = refl[pol]
    # calc computes from the library's float wavelength and angle, curve
    # from the host's doubles: they agree to the floats' precision (less at
    # grazing angles, where the curve hangs on the angle's last digits).
    close(got["curve_fwhm_urad"], c["fwhm_urad"], rel, f"{what} {pol} curve FWHM")
    close(got["peak_reflectivity"], c["peak_reflectivity"], rel, f"{what} {pol} peak")
    return c


def same_quantities(doc, refl, asym, what):
    e = expected(doc, refl, asym)
    close(refl["asymmetry_factor"], e["b"], 1e-12, f"{what} b")
    close(refl["refraction_shift_urad"], e["shift"] * 1e6, 1e-9, f"{what} shift")
    close(refl["refraction_shift_arcsec"], e["shift"] * ARCSEC, 1e-9, f"{what} shift arcsec")
    close(refl["corrected_bragg_angle"], f32(refl["bragg_angle"]) + math.degrees(e["shift"]), 1e-12,
          f"{what} corrected angle")
    for pol in ("sigma", "pi"):
        got, want = refl[pol], e[pol]
        close(got["darwin_width_urad"], want["w"] * 1e6, 1e-9, f"{what} {pol} Darwin width")
        close(got["darwin_width_arcsec"], want["w"] * ARCSEC, 1e-9, f"{what} {pol} arcsec")
        close(got["extinction_length_um"], want["ext"] * 1e-4, 1e-9, f"{what} {pol} extinction")
        close(got["resolution_dE_over_E"], want["res"], 1e-9, f"{what} {pol} dE/E")
        close(got["resolution_dE_eV"], want["ev"], 1e-9, f"{what} {pol} dE")
    return e


with tempfile.TemporaryDirectory() as WORK:
    # --- Si 111 at 8.048 keV, symmetric: the formulas and the round figures
    doc, _ = calc_json("--code", "Si", "--hkl", "1,1,1", "--energy", "8.048")
    r = doc["reflections"][0]
    e = same_quantities(doc, r, 0.0, "Si 111")
    check(r["asymmetry_factor"] == -1.0, f"symmetric b: {r['asymmetry_factor']}")
    # The figures a beamline scientist knows: about 6.9 arcsec (33.5 urad),
    # a shift of about 6.5 arcsec, an extinction length of about 1.5 um.
    sig = r["sigma"]
    check(abs(sig["darwin_width_arcsec"] - 6.9) < 0.15, f"Si 111 width {sig['darwin_width_arcsec']}")
    check(abs(sig["darwin_width_urad"] - 33.5) < 0.7, f"Si 111 width {sig['darwin_width_urad']}")
    check(abs(r["refraction_shift_arcsec"] - 6.5) < 0.15, f"Si 111 shift {r['refraction_shift_arcsec']}")
    check(abs(sig["extinction_length_um"] - 1.5) < 0.05, f"Si 111 extinction {sig['extinction_length_um']}")
    check(r["pi"]["darwin_width_urad"] < sig["darwin_width_urad"], "pi narrower than sigma")
    # The report prints the same numbers.
    code, text, err = zyt("calc", "--code", "Si", "--hkl", "1,1,1", "--energy", "8.048")
    lines = text.split("\n")
    want_lines = [
        "  Darwin width sigma     %.4g urad (%.4g arcsec)" % (sig["darwin_width_urad"], sig["darwin_width_arcsec"]),
        "  Darwin width pi        %.4g urad (%.4g arcsec)" % (r["pi"]["darwin_width_urad"], r["pi"]["darwin_width_arcsec"]),
        "  refraction shift       %.4g urad (%.4g arcsec)" % (r["refraction_shift_urad"], r["refraction_shift_arcsec"]),
        "  corrected angle        %.6f degrees" % r["corrected_bragg_angle"],
        "  extinction length      %.4g um sigma, %.4g um pi (Lambda0/pi: 1/e depth of the amplitude)" % (
            sig["extinction_length_um"], r["pi"]["extinction_length_um"]),
        "  curve FWHM sigma       %.4g urad, peak %.4g" % (sig["curve_fwhm_urad"], sig["peak_reflectivity"]),
        "  curve FWHM pi          %.4g urad, peak %.4g" % (r["pi"]["curve_fwhm_urad"], r["pi"]["peak_reflectivity"]),
        "  dE/E sigma, pi         %.3e (%.4g eV), %.3e (%.4g eV)" % (
            sig["resolution_dE_over_E"], sig["resolution_dE_eV"], r["pi"]["resolution_dE_over_E"], r["pi"]["resolution_dE_eV"]),
        "  energy                 8.048 keV",
        "  photoabsorption length %.6g um" % doc["photoabsorption_length_um"],
    ]
    for w in want_lines:
        check(w in lines, f"report lacks the line {w!r}")
    check(code == 0 and err == "", f"Si 111 report: {code} {err}")

    # The curve figures are those of `zyt curve` at the same points, and the
    # Darwin curve's FWHM is 1.06 times the total-reflection width.
    for pol in ("sigma", "pi"):
        same_curve(doc, ["--code", "Si", "--hkl", "1,1,1", "--energy", "8.048"], r, pol, "Si 111")
    check(1.05 < sig["curve_fwhm_urad"] / sig["darwin_width_urad"] < 1.07,
          f"Si 111 FWHM / width {sig['curve_fwhm_urad'] / sig['darwin_width_urad']}")
    check(r["notes"] == [] and r["bragg_angle_host"] is None and sig["note"] is None
          and sig["exit_width_urad"] == sig["darwin_width_urad"], f"Si 111 plain: {r}")

    # --- an asymmetric cut: b, the widths and the lengths follow
    doc, _ = calc_json("--code", "Si", "--hkl", "1,1,1", "--energy", "8.048", "--asym", "5")
    ra = doc["reflections"][0]
    e5 = same_quantities(doc, ra, 5.0, "Si 111 asym 5")
    th = math.radians(f32(ra["bragg_angle"]))
    close(ra["asymmetry_factor"], -math.sin(th - math.radians(5)) / math.sin(th + math.radians(5)), 1e-12, "b")
    close(ra["sigma"]["darwin_width_urad"], sig["darwin_width_urad"] / math.sqrt(abs(e5["b"])), 1e-9,
          "asymmetric width = symmetric / sqrt|b|")
    check(doc["asymmetry_angle"] == 5, "asymmetry angle echoed")
    doc, err = calc_json("--code", "Si", "--hkl", "1,1,1", "--energy", "8.048", "--asym", "20", rc=1)
    want = "the asymmetry angle 20 degrees is not smaller than the Bragg angle %.6g degrees" % r["bragg_angle"]
    check(doc["reflections"][0]["error"] == want, f"asym 20: {doc['reflections'][0]['error']}")
    check(f"zyt: reflection (1 1 1): {want}" in err.split("\n"), f"asym 20 stderr: {err}")
    code, _, err = zyt("calc", "--asym", "90")
    check(code == 2 and "--asym" in err, f"--asym 90: {code} {err}")

    # --- where the first-order formulas fail: the report's rows in the JSON ----
    # Grazing incidence (0.021 degrees): width and centre of the exact curve.
    args = ["--code", "Si", "--hkl", "1,1,1", "--energy", "8.048", "--asym", "14.2"]
    doc, _ = calc_json(*args)
    g = doc["reflections"][0]
    grazing = "grazing incidence or exit: width and shift from the exact curve (its FWHM and centre)"
    check(g["notes"] == [grazing] and g["bragg_angle_host"] is None, f"grazing notes: {g['notes']}")
    for pol in ("sigma", "pi"):
        c = same_curve(doc, args, g, pol, "Si 111 asym 14.2", 1e-4)
        p = g[pol]
        check(p["darwin_width_urad"] == p["curve_fwhm_urad"] and p["note"] is None, f"grazing {pol}: {p}")
        close(p["exit_width_urad"], p["curve_fwhm_urad"] * abs(g["asymmetry_factor"]), 1e-12, f"grazing {pol} exit width")
    close(g["refraction_shift_urad"], c["centre_offset_urad"], 1e-3, "grazing shift = the curve's centre")
    first = expected(doc, g, 14.2)
    check(first["sigma"]["w"] * 1e6 > 7 * g["sigma"]["darwin_width_urad"], f"grazing: first order {first['sigma']['w']}")
    code, text, _ = zyt("calc", *args)
    lines = text.split("\n")
    for pol in ("sigma", "pi"):
        for w in ("  exit width %-11s %.4g urad (%.4g arcsec)" % (pol, g[pol]["exit_width_urad"],
                                                              g[pol]["exit_width_urad"] * 1e-6 * ARCSEC),
                  "  curve FWHM %-11s %.4g urad, peak %.4g" % (pol, g[pol]["curve_fwhm_urad"], g[pol]["peak_reflectivity"])):
            check(w in lines, f"grazing report lacks {w!r}")
    check("  note                   " + grazing in lines, "grazing: the report's note")

    # Near backscattering: the host's angle; widths in angle while the curve
    # stays clear of 90 degrees, never a corrected angle past it.
    doc, _ = calc_json("--code", "Si", "--hkl", "8,8,0", "--energy", "12.915")
    x = doc["reflections"][0]
    want = math.degrees(math.asin(HC / 12.915 / (2 * x["d_spacing"])))
    check(x["bragg_angle"] == 90.0 and x["notes"] == [], f"Si 880: {x['bragg_angle']} {x['notes']}")
    close(x["bragg_angle_host"], want, 1e-12, "Si 880 host angle")
    close(x["corrected_bragg_angle"], want + x["refraction_shift_urad"] * 1e-6 * 180 / math.pi, 1e-12,
          "Si 880 corrected angle from the host's")
    for pol in ("sigma", "pi"):
        same_curve(doc, ["--code", "Si", "--hkl", "8,8,0", "--energy", "12.915"], x, pol, "Si 880")
    code, text, _ = zyt("calc", "--code", "Si", "--hkl", "8,8,0", "--energy", "12.915")
    check("  Bragg angle (host)     %.6f degrees, from d and the wavelength" % want in text.split("\n"),
          "Si 880: the report's host angle")
    back = "near backscattering: widths and shift in angle left out, the curve in angle folds at 90 degrees"
    for energy in ("12.91398", "12.91399", "12.91401", "12.91405", "12.9142"):
        doc, _ = calc_json("--code", "Si", "--hkl", "8,8,0", "--energy", energy)
        x = doc["reflections"][0]
        s = x["sigma"]
        if x["corrected_bragg_angle"] is None:
            check(x["notes"] == [back] and s["darwin_width_urad"] is None and s["curve_fwhm_urad"] is None
                  and x["refraction_shift_urad"] is None, f"Si 880 at {energy}: {x}")
        else:
            check(x["notes"] == [] and x["corrected_bragg_angle"] + 2 * s["darwin_width_urad"] * 1e-6 * 180 / math.pi
                  < 90 and s["curve_fwhm_urad"] is not None, f"Si 880 at {energy}: {x}")
        check(s["resolution_dE_over_E"] > 0 and s["extinction_length_um"] > 0, f"Si 880 at {energy}: {s}")
    check(x["corrected_bragg_angle"] is not None, "Si 880 at 12.9142 keV: the widths in angle")

    # pi at 2theta = 90 degrees: flagged, no values, sigma untouched.
    doc, _ = calc_json("--code", "Si", "--hkl", "4,0,0", "--energy", "6.456986")
    x = doc["reflections"][0]
    weak = "C|chih| below xi0: absorption outweighs the reflection"
    check(x["notes"] == ["pi: " + weak], f"pi flagged: {x['notes']}")
    check(x["pi"] == {"darwin_width_urad": None, "darwin_width_arcsec": None, "exit_width_urad": None,
                      "curve_fwhm_urad": None, "peak_reflectivity": None, "extinction_length_um": None,
                      "resolution_dE_over_E": None, "resolution_dE_eV": None, "note": weak}, f"pi: {x['pi']}")
    same_curve(doc, ["--code", "Si", "--hkl", "4,0,0", "--energy", "6.456986"], x, "sigma", "Si 400")

    # --- the commands shown in docs/beamline-quantities.md print what it shows --
    with open(os.path.join(SRC, "docs", "beamline-quantities.md"), encoding="utf-8") as f:
        page = f.read().split("\n")
    shown = 0
    for i, l in enumerate(page):
        if l.strip() != "```" or i + 1 >= len(page) or not page[i + 1].strip().startswith("$ zyt "):
            continue
        indent = len(page[i + 1]) - len(page[i + 1].lstrip())
        end = next(k for k in range(i + 2, len(page)) if page[k].strip() == "```")
        block = [b[indent:] for b in page[i + 2:end]]
        command = page[i + 1].strip()[len("$ zyt "):].split()
        code, text, _ = zyt(*command)
        got = text.split("\n")
        at = [k for k in range(len(got)) if got[k:k + len(block)] == block]
        check(code == 0 and at, f"docs: `zyt {' '.join(command)}` no longer prints {block}")
        shown += 1
    check(shown >= 4, f"docs: {shown} commands found")
    # The grazing case's first-order figures as the page gives them.
    words = " ".join(" ".join(page).split())
    want = "where the formulas give %.0f µrad and %.0f mrad" % (first["sigma"]["w"] * 1e6, first["shift"] * 1e3)
    check(want in words, f"docs lack {want!r}")

    # --- the given energy: the current hc, echoed as given --------------------
    by_energy, _ = calc_json("--code", "GaAs", "--hkl", "0,0,4", "--energy", "10")
    by_wave, _ = calc_json("--code", "GaAs", "--hkl", "0,0,4", "--wave", "1.239842")
    d = abs(by_energy["reflections"][0]["bragg_angle"] - by_wave["reflections"][0]["bragg_angle"])
    check(d * 3600 <= 0.01, f"GaAs 004 by energy and by wavelength differ by {d * 3600} arcsec")
    check(f32(by_energy["wavelength"]) == f32(HC / 10), f"10 keV: wavelength {by_energy['wavelength']}")
    check(by_energy["energy"] == 10, f"energy echo {by_energy['energy']}")
    doc, _ = calc_json("--code", "Si", "--energy", "10.35")
    check(doc["energy"] == 10.35, f"energy echo {doc['energy']}")
    code, out, _ = zyt("scan", "--code", "Si", "--from", "10.35", "--to", "10.45", "--points", "2")
    rows = [l.split(",")[0] for l in out.strip().split("\n")[1:]]
    check(rows == ["10.35", "10.45"], f"scan energies {rows}")

    # --- the band of the atom data and the refused range -----------------------
    band = "zyt: warning: outside the 4-40 keV band of the atom data: values are extrapolated"
    for args in (["--code", "Si", "--energy", "2"], ["--code", "Si", "--energy", "60"],
                 ["--code", "Si", "--wave", "5"]):
        code, _, err = zyt("calc", *args)
        check(code == 0 and band in err.split("\n"), f"calc {args}: {code} {err}")
        doc, _ = calc_json(*args)
        check(doc["warnings"] == [band[len("zyt: warning: "):]], f"calc {args} --json: {doc['warnings']}")
    code, _, err = zyt("calc", "--energy", "8")
    check(err == "", f"8 keV: {err}")

    # --- an energy at an absorption edge of a component ------------------------
    edge = "within 0.3 % of the {} edge at {} keV: near-edge structure is not modelled"
    for args, near in [(["--code", "Se", "--energy", "12.66"], "Se K", ),
                       (["--code", "GaAs", "--energy", "11.86"], "As K"),
                       (["--code", "Gd", "--energy", "7.25"], "Gd L3"),
                       (["--code", "Se", "--energy", "12.4"], None),
                       (["--code", "GaAs", "--energy", "10.5"], None)]:
        want = [edge.format(near, {"Se K": "12.658", "As K": "11.867", "Gd L3": "7.243"}[near])] \
            if near else []
        code, _, err = zyt("calc", *args)
        got = [l[len("zyt: warning: "):] for l in err.split("\n") if "near-edge" in l]
        check(code == 0 and got == want, f"calc {args}: {code} {err}")
        doc, _ = calc_json(*args)
        check(doc["warnings"] == want, f"calc {args} --json: {doc['warnings']}")
    code, _, err = zyt("scan", "--code", "Se", "--from", "12.6", "--to", "12.7", "--points", "11")
    check(code == 0 and err.split("\n")[:2] == ["zyt: warning at 12.63 keV:", edge.format("Se K", "12.658")],
          f"scan across the Se K edge: {code} {err}")
    for args, line in [(["--energy", "0.05"], "zyt: --energy: the energy 0.05 keV lies below 0.1 keV, beyond the atom data"),
                       (["--energy", "2000"], "zyt: --energy: the energy 2000 keV lies above 1000 keV, beyond the atom data"),
                       (["--wave", "200"], "zyt: --wave: the energy 0.0619921 keV lies below 0.1 keV, beyond the atom data")]:
        code, out, err = zyt("calc", *args)
        check(code == 2 and err.split("\n")[0] == line and out == "", f"calc {args}: {code} {err}")
    code, out, err = zyt("scan", "--code", "Si", "--from", "0.05", "--to", "5", "--points", "3")
    check(code == 2 and out == "", f"scan from 0.05 keV: {code}")

    # --- twelve reflections, one impossible ------------------------------------
    good = ["1,1,1", "2,2,0", "3,1,1", "4,0,0", "3,3,1", "4,2,2", "3,3,3", "4,4,0", "5,3,1", "6,2,0", "5,3,3"]
    hkls = good[:5] + ["20,0,0"] + good[5:]
    args = [a for h in hkls for a in ("--hkl", h)]
    doc, err = calc_json("--code", "Si", *args)
    check(doc["ierr"] == 0, f"twelve: ierr {doc['ierr']}")
    refl = doc["reflections"]
    check(len(refl) == 12 and sum(x["error"] is None for x in refl) == 11, "twelve: eleven results")
    bad = refl[5]
    l2d = f32(doc["wavelength"]) / (2 * bad["d_spacing"])
    want = "does not exist at this wavelength (\u03bb/2d = %.6f)" % l2d
    check(bad["error"] == want and bad["ierr"] == 5 and bad["bragg_angle"] is None, f"twelve: {bad}")
    check(bad["messages"][0] == "W A R N I N G :", f"twelve: the library's lines {bad['messages']}")
    check(err.split("\n")[:-1] == ["zyt: warning: reflection (20 0 0): " + want], f"twelve stderr: {err}")
    alone, _ = calc_json("--code", "Si", *[a for h in good for a in ("--hkl", h)])
    check([x for x in refl if x["error"] is None] == alone["reflections"], "twelve: results as alone")
    code, text, _ = zyt("calc", "--code", "Si", *args)
    check("  not computed           " + want in text.split("\n"), "twelve: the report's row")
    doc, err = calc_json("--code", "Si", *args, "--strict", rc=1)
    check(doc["ierr"] == 5 and err.split("\n")[-2] == "zyt: failed, error code 5", f"strict: {err}")
    doc, err = calc_json("--code", "Si", "--hkl", "0,0,0", "--hkl", "1,1,1")
    check(doc["reflections"][0]["error"] == "the zero order, not a reflection: h, k and l are all 0",
          f"0 0 0: {doc['reflections'][0]}")

    # --- forbidden and near-zero reflections ------------------------------------
    for args, name in ((["--code", "Si", "--hkl", "2,0,0"], "Si 200"),
                       (["--code", "Sapphire", "--hkl", "0,0,0,3"], "sapphire 0003")):
        doc, _ = calc_json(*args)
        x = doc["reflections"][0]
        check(x["forbidden"] is True and x["xrh_phase"] is None and x["xid_phase"] is None
              and x["sigma"]["darwin_width_urad"] is None and x["bragg_angle"] > 0, f"{name}: {x}")
        code, text, _ = zyt("calc", *args)
        check("  note                   forbidden (structure factor \u2248 0)" in text.split("\n"),
              f"{name}: the report's note")
        check(not any(l.startswith("  Darwin width") for l in text.split("\n")), f"{name}: a width")
    doc, _ = calc_json("--code", "Si", "--hkl", "4,0,0")
    check(doc["reflections"][0]["forbidden"] is False, "Si 400 is not forbidden")

    # --- phases: pi is 1, never -1; never -0 ------------------------------------
    doc, _ = calc_json("--code", "Quartz", "--hkl=-2,2,0", "--hkl", "3,3,2", "--wave", "0.7")
    check(doc["reflections"][0]["xrh_phase"] == 1.0, f"Quartz -2 2 0 phase {doc['reflections'][0]['xrh_phase']}")
    for code_, hkl in (("Si", "4,0,0"), ("GaAs", "2,0,0"), ("Quartz", "-3,3,0")):
        _, out, _ = zyt("calc", "--json", "--code", code_, "--hkl=" + hkl, "--wave", "0.7")
        check("-0.0," not in out and "-0.0\n" not in out, f"{code_} {hkl}: -0 in the JSON")
        for x in json.loads(out)["reflections"]:
            for k in ("xrh_phase", "xid_phase", "xiq_phase"):
                check(x[k] is None or -1 < x[k] <= 1, f"{code_} {hkl} {k} {x[k]}")

    # --- photoabsorption length of water at Mo-Ka1: 12.6 mm ----------------------
    doc, _ = calc_json("--code", "H2O", "--rho", "1", "--line", "Mo-Ka1")
    check(abs(doc["photoabsorption_length_um"] / 1e3 - 12.6) < 0.1, f"water: {doc['photoabsorption_length_um']}")
    check("absorption_length_um" not in doc, "the old name is gone from the JSON")

    # --- a plain reason before the library's lines ---------------------------------
    for args, first in [(["--line", "cu-ka1"], "zyt: unknown X-ray line 'cu-ka1' (close names: Cu-Ka1)"),
                        (["--line", "CuKa1"], "zyt: unknown X-ray line 'CuKa1' (close names: Cu-Ka1)"),
                        (["--code", "H2O"], "zyt: a chemical formula needs its density (g/cm^3)"),
                        (["--code", "Si", "--hkl", "0,0,0"],
                         "zyt: reflection (0 0 0): the zero order, not a reflection: h, k and l are all 0")]:
        code, _, err = zyt("calc", *args)
        check(code == 1 and err.split("\n")[0] == first, f"calc {args}: {code} {err}")
    code, _, err = zyt("calc", "--code", "Sii")
    first = err.split("\n")[0]
    check(first.startswith("zyt: unknown material 'Sii' (close names: Si") and
          "structure code <Sii> not found" in err, f"Sii: {err}")
    code, _, err = zyt("calc", "--code", "SiO3Xq", "--rho", "2")
    check(err.split("\n")[0] == "zyt: unknown material 'SiO3Xq': not a structure code, and the "
          "element 'Xq' of the formula is not in the atom list (close names: Xe)", f"SiO3Xq: {err}")
    doc, _ = calc_json("--code", "GaAss", rc=1)
    check(doc["reason"].startswith("unknown material 'GaAss' (close names: GaAs"), f"GaAss: {doc}")

    # --- "4 0 0" as the page writes it ---------------------------------------------
    a, _ = calc_json("--code", "Si", "--hkl", "4 0 0", "--hkl", " 1 1 1 ")
    b, _ = calc_json("--code", "Si", "--hkl", "4,0,0", "--hkl", "1,1,1")
    check(a == b, "--hkl '4 0 0' differs from 4,0,0")

    # --- list coord --long -------------------------------------------------------------
    code, names, _ = zyt("list", "coord")
    names = names.split()
    code, table, err = zyt("list", "coord", "--long")
    rows = table.rstrip("\n").split("\n")
    check(code == 0 and len(rows) == len(names) + 1, f"list --long: {code} {len(rows)} {err}")
    check(rows[0].split() == ["code", "formula", "symmetry", "a/A", "c/A", "g/cm^3", "common", "names"], rows[0])
    code, out, _ = zyt("list", "coord", "--long", "--json")
    entries = {e["code"]: e for e in json.loads(out)}
    check(sorted(entries) == sorted(names), "list --long --json: the codes")
    si, _ = calc_json("--code", "Si")
    for code_, formula in (("Si", "Si"), ("GaAs", "GaAs")):
        x = entries[code_]
        check(x["formula"] == formula and x["symmetry_name"] == "Cubic" and x["crystal_system"] == "cubic",
              f"{code_}: {x}")
    check(entries["Si"]["a"] == si["lattice"][0] and entries["Si"]["density"] == si["density"], "Si entry")
    check(any(r.split()[0] == "Si" and r.split()[1] == "Si" and "Cubic" in r for r in rows), "Si row")

    # --- against xrayutilities ---------------------------------------------------------
    try:
        import xrayutilities as xu
    except ImportError:
        if os.environ.get("CI") == "true":
            fail("python3-xrayutilities is missing")
        else:
            print("SKIP: python3-xrayutilities is not installed")
        xu = None
    if xu is not None:
        doc, _ = calc_json("--code", "Si", "--hkl", "4,0,0", "--energy", "10")
        x = doc["reflections"][0]
        Si = xu.materials.Si
        q = Si.Q(4, 0, 0)
        th = math.radians(x["bragg_angle"])
        for pol, flag in (("sigma", "S"), ("pi", "P")):
            re, im = Si.chih(q, en=10000.0, polarization=flag)
            # xrayutilities folds the polarisation factor into chih.
            w_xu = 2 * math.hypot(re, im) / math.sin(2 * th)
            c = 1.0 if pol == "sigma" else abs(math.cos(2 * th))
            # The two agree as far as their xrh do.
            tol = abs(x["xrh_mod"] * c - re) / re + 0.005
            close(x[pol]["darwin_width_urad"], w_xu * 1e6, tol, f"Si 400 {pol} width vs xrayutilities")
        shift_xu = -Si.chi0(en=10000.0).real / math.sin(2 * th)
        tol = abs(doc["xr0"] - Si.chi0(en=10000.0).real) / abs(doc["xr0"]) + 0.005
        close(x["refraction_shift_urad"], shift_xu * 1e6, tol, "Si 400 shift vs xrayutilities")

if FAILS:
    print(f"{len(FAILS)} check(s) failed")
    sys.exit(1)
print("beamline: all checks passed")
