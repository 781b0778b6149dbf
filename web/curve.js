// The rocking-curve tool of the page: the first reflection of the request
// through POST /api/curve (sigma and pi as two requests), drawn with its
// figures; and the reflection list through POST /api/reflections.
"use strict";

(() => {
  const $ = (id) => document.getElementById(id);
  const COLORS = { sigma: "#1f5fbf", pi: "#c2410c", unpolarised: "#2e7d32" };
  const NAMES = { sigma: "σ", pi: "π", unpolarised: "unpolarised" };
  let shown = null;  // the curves on the plot, for the CSV

  function fail(box, err) {
    const page = window.zytPage;
    if (err instanceof page.FieldError) page.showFieldError(box, err);
    else { box.textContent = err.message; box.hidden = false; }
  }

  function readCurve() {
    const page = window.zytPage;
    const req = page.readCalc();
    if (!req.hkl.length) throw new page.FieldError($("hkl"), "Give the reflection of the curve");
    req.hkl = [req.hkl[0]];
    req.geometry = $("curve-geometry").value;
    const t = $("curve-thickness").value.trim();
    if (t !== "") {
      const v = Number(t);
      if (!(v > 0)) throw new page.FieldError($("curve-thickness"), "Thickness: a positive number of µm");
      req.thickness_um = v;
    } else if (req.geometry === "laue") {
      throw new page.FieldError($("curve-thickness"), "A Laue-case curve needs the thickness of the plate");
    }
    req.scan = $("curve-scan").value;
    const n = Number($("curve-points").value.trim());
    if (!Number.isInteger(n) || n < 2 || n > 10001)
      throw new page.FieldError($("curve-points"), "Points: a whole number from 2 to 10001");
    req.points = n;
    return req;
  }

  // ---- The plot -------------------------------------------------------------

  function drawCurves(curves, log) {
    const { svg, niceStep, gfmt } = window.zytPage;
    const plot = $("curve-plot");
    const figure = $("curve-figure");
    const first = curves[0].doc;
    const energy = first.scan_energy;
    plot.replaceChildren(svg("title", { id: "curve-plot-title" },
      `Rocking curve of ${first.code} ${first.hkl.join(" ")}`));
    const W = Math.max(260, Math.round(figure.clientWidth - 2) || 960);
    const L = 64, R = 14, T = 14, PH = Math.round(Math.max(170, Math.min(280, W * 0.3))), B = 44;
    plot.setAttribute("viewBox", `0 0 ${W} ${T + PH + B}`);
    const x = first.x;
    const xmin = x[0], xmax = x[x.length - 1];
    const span = xmax > xmin ? xmax - xmin : 1;
    const px = (v) => L + ((v - xmin) / span) * (W - L - R);
    const peak = Math.max(...curves.map((c) => c.doc.peak_reflectivity), 1e-12);
    const floor = Math.max(peak * 1e-6, 1e-12);
    const ylo = log ? Math.log10(floor) : 0, yhi = log ? Math.log10(peak) + 0.05 : peak * 1.05;
    const py = (r) => {
      const v = log ? Math.log10(Math.max(r, floor)) : r;
      return T + PH - ((v - ylo) / (yhi - ylo)) * PH;
    };
    const axis = svg("g", { class: "axis" });
    axis.append(svg("line", { x1: L, y1: T + PH, x2: W - R, y2: T + PH }),
                svg("line", { x1: L, y1: T, x2: L, y2: T + PH }));
    const xs = niceStep(span, W < 600 ? 4 : 8);
    for (let v = Math.ceil(xmin / xs) * xs; v <= xmax + xs * 1e-9; v += xs) {
      axis.append(svg("line", { class: "gridline", x1: px(v), y1: T, x2: px(v), y2: T + PH }));
      axis.append(svg("text", { x: px(v), y: T + PH + 16, "text-anchor": "middle" }, gfmt(Math.abs(v) < xs * 1e-9 ? 0 : v, 4)));
    }
    if (log) {
      for (let e = Math.ceil(ylo); e <= yhi; e++)
        axis.append(svg("text", { x: L - 6, y: py(10 ** e) + 4, "text-anchor": "end" }, `1e${e}`));
    } else {
      const ys = niceStep(yhi, 5);
      for (let v = 0; v <= yhi; v += ys) {
        axis.append(svg("line", { class: "gridline", x1: L, y1: py(v), x2: W - R, y2: py(v) }));
        axis.append(svg("text", { x: L - 6, y: py(v) + 4, "text-anchor": "end" }, gfmt(v, 3)));
      }
    }
    axis.append(svg("text", { class: "axis-title", x: (L + W - R) / 2, y: T + PH + 36, "text-anchor": "middle" },
      energy ? "E − E0 (eV)" : "θ − θB (µrad)"));
    axis.append(svg("text", { class: "axis-title", x: 14, y: T + PH / 2, "text-anchor": "middle",
                              transform: `rotate(-90 14 ${T + PH / 2})` }, "Reflectivity"));
    plot.append(axis);
    curves.forEach((c, i) => {
      const pts = c.doc.x.map((v, j) => `${px(v).toFixed(1)},${py(c.doc.reflectivity[j]).toFixed(1)}`).join(" ");
      plot.append(svg("polyline", { class: `curve curve-${c.pol}`, points: pts, fill: "none",
                                    stroke: COLORS[c.pol], "stroke-width": 1.6 }));
      // The legend: a stroke of the curve's colour before its name.
      const ly = T + 16 + i * 16;
      plot.append(svg("line", { x1: W - R - 62, y1: ly - 4, x2: W - R - 40, y2: ly - 4,
                                stroke: COLORS[c.pol], "stroke-width": 2.5 }));
      plot.append(svg("text", { x: W - R - 34, y: ly }, `R ${NAMES[c.pol]}`));
    });
    figure.dataset.state = "drawn";
  }

  function showFigures(curves) {
    const { gfmt, el } = window.zytPage;
    const energy = curves[0].doc.scan_energy;
    const unit = energy ? "eV" : "µrad";
    const sfx = energy ? "_ev" : "_urad";
    const body = $("curve-figures").tBodies[0];
    body.replaceChildren();
    for (const c of curves) {
      const d = c.doc;
      const tr = el("tr");
      tr.append(el("th", {}, `${NAMES[c.pol]} (${d.dispersion})`),
                el("td", {}, gfmt(d.peak_reflectivity, 4)),
                el("td", {}, d[`fwhm${sfx}`] === null ? "–" : `${gfmt(d[`fwhm${sfx}`], 4)} ${unit}`),
                el("td", {}, d[`integrated_reflectivity${sfx}`] === null ? "–"
                  : `${gfmt(d[`integrated_reflectivity${sfx}`], 4)} ${unit}`),
                el("td", {}, d[`centre_offset${sfx}`] === null ? "–" : `${gfmt(d[`centre_offset${sfx}`], 4)} ${unit}`));
      body.append(tr);
    }
    const d = curves[0].doc;
    $("curve-figures").caption.textContent =
      `${d.code} ${d.hkl.join(" ")}: θB ${d.bragg_angle.toFixed(6)}°, b = ${gfmt(d.asymmetry_factor, 4)}, ` +
      `${d.geometry === "laue" ? "Laue" : "Bragg"}, ${d.thickness_um === null ? "semi-infinite" : `${gfmt(d.thickness_um)} µm`}`;
    $("curve-figures").hidden = false;
  }

  function curveCsv(curves) {
    const energy = curves[0].doc.scan_energy;
    const head = [energy ? "energy_ev" : "angle_urad"];
    for (const c of curves) head.push(`reflectivity_${c.pol}`, `transmission_${c.pol}`);
    const lines = [head.join(",")];
    const x = curves[0].doc.x;
    for (let i = 0; i < x.length; i++) {
      const row = [x[i]];
      for (const c of curves) row.push(c.doc.reflectivity[i], c.doc.transmission[i]);
      lines.push(row.join(","));
    }
    return lines.join("\n") + "\n";
  }

  async function onCurve(ev) {
    ev.preventDefault();
    const page = window.zytPage;
    const box = $("curve-error");
    box.hidden = true;
    let req;
    try { req = readCurve(); } catch (e) { fail(box, e); return; }
    const pol = $("curve-pol").value;
    const pols = pol === "both" ? ["sigma", "pi"] : [pol];
    $("curve-status").textContent = "Computing…";
    const answers = await Promise.all(pols.map((p) => page.api("/api/curve", { ...req, polarisation: p })));
    $("curve-status").textContent = "";
    performance.mark("zyt-curve-answer");
    const curves = [];
    for (let i = 0; i < pols.length; i++) {
      const { status, body } = answers[i];
      if (status !== 200 || body.error || body.ierr) {
        fail(box, new Error(body.error || body.reason || (body.messages || []).join(" ") || `HTTP ${status}`));
        return;
      }
      body.scan_energy = "energy_ev" in body;
      body.x = body.scan_energy ? body.energy_ev : body.angle_urad;
      curves.push({ pol: pols[i], doc: body });
    }
    shown = curves;
    drawCurves(curves, $("curve-log").checked);
    showFigures(curves);
    $("curve-save").hidden = false;
    timeToPaint("zyt-curve-draw", "zyt-curve-answer");
  }

  // Measures from the mark START to the end of the next frame's rendering:
  // a task queued from requestAnimationFrame runs once that frame's style,
  // layout and paint are done, so the figure counts what the reader waits
  // for, not only the script that builds the plot.
  function timeToPaint(name, start) {
    performance.mark(`${name}-script`);
    requestAnimationFrame(() => setTimeout(() => performance.measure(name, start)));
  }

  // ---- The reflection list ----------------------------------------------------

  async function onReflections(ev) {
    ev.preventDefault();
    const page = window.zytPage;
    const box = $("curve-error");
    box.hidden = true;
    let req;
    try {
      req = page.readCalc();
      delete req.hkl;
      delete req.asym;
      const s = $("refl-stol").value.trim();
      if (s !== "") {
        const v = Number(s);
        if (!(v > 0)) throw new page.FieldError($("refl-stol"), "sin θ/λ: a positive number per Å");
        req.max_sin_theta_over_lambda = v;
      }
    } catch (e) { fail(box, e); return; }
    req.sort = $("refl-sort").value;
    req.allowed_only = $("refl-allowed").checked;
    $("refl-status").textContent = "Computing…";
    const { status, body } = await page.api("/api/reflections", req);
    if (status !== 200 || body.error || body.ierr) {
      $("refl-status").textContent = "";
      fail(box, new Error(body.error || body.reason || (body.messages || []).join(" ") || `HTTP ${status}`));
      return;
    }
    const { gfmt, sci, el } = page;
    const rows = $("refl-table").tBodies[0];
    rows.replaceChildren();
    for (const r of body.reflections) {
      const tr = el("tr", r.strongest ? { class: "strongest" } : {});
      tr.append(el("th", {}, `${r.strongest ? "★ " : ""}${r.hkl_text}`), el("td", {}, String(r.count)),
                el("td", {}, r.d_spacing.toFixed(5)), el("td", {}, r.bragg_angle.toFixed(4)),
                el("td", {}, sci(r.xrh_mod)), el("td", {}, sci(r.xid_mod)));
      if (r.forbidden) {
        tr.append(el("td", { class: "note", colspan: "3" }, "forbidden (structure factor ≈ 0)"));
      } else {
        tr.append(el("td", {}, gfmt(r.darwin_width_urad, 4)), el("td", {}, sci(r.resolution_dE_over_E)),
                  el("td", {}, gfmt(r.extinction_length_um, 4)));
      }
      rows.append(tr);
    }
    $("refl-table").hidden = false;
    $("refl-status").textContent = `${body.reflections.length} entries of ${body.code} down to d = ` +
      `${body.min_d_spacing.toFixed(4)} Å at ${gfmt(body.energy)} keV; ★ the strongest`;
  }

  document.addEventListener("DOMContentLoaded", () => {
    $("curve-form").addEventListener("submit", onCurve);
    $("refl-form").addEventListener("submit", onReflections);
    $("curve-log").addEventListener("change", () => {
      if (!shown) return;
      performance.mark("zyt-curve-scale");
      drawCurves(shown, $("curve-log").checked);
      timeToPaint("zyt-curve-redraw", "zyt-curve-scale");
    });
    $("curve-csv").addEventListener("click", () => {
      if (shown) window.zytPage.download(new Blob([curveCsv(shown)], { type: "text/csv" }), "curve.csv");
    });
  });
})();
