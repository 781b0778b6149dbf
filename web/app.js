// The web form of zyt serve: reads the form, asks the JSON API, lays out the
// answer like the report of `zyt calc`, and draws the energy scan.
"use strict";

(() => {
  const $ = (id) => document.getElementById(id);
  const SVG = "http://www.w3.org/2000/svg";

  // ---- Numbers as the zyt report prints them ------------------------------

  // C's %.5E: mantissa with five decimals, exponent with a sign and two digits.
  function sci(v) {
    if (v === null || v === undefined || !Number.isFinite(v)) return "–";
    const [m, e] = v.toExponential(5).split("e");
    const n = Number(e);
    return `${m}E${n < 0 ? "-" : "+"}${String(Math.abs(n)).padStart(2, "0")}`;
  }
  // C's %.6g: six significant digits, trailing zeros dropped.
  function gfmt(v, p = 6) {
    if (v === null || v === undefined || !Number.isFinite(v)) return "–";
    if (v === 0) return "0";
    const e = Math.floor(Math.log10(Math.abs(v)));
    if (e < -4 || e >= p) {
      const [m, x] = v.toExponential(p - 1).split("e");
      const n = Number(x);
      return `${trimZeros(m)}e${n < 0 ? "-" : "+"}${String(Math.abs(n)).padStart(2, "0")}`;
    }
    return trimZeros(v.toFixed(Math.max(0, p - 1 - e)));
  }
  function trimZeros(s) {
    return s.includes(".") ? s.replace(/0+$/, "").replace(/\.$/, "") : s;
  }
  function fixed(v, n) {
    if (v === null || v === undefined || !Number.isFinite(v)) return "–";
    const s = v.toFixed(n);
    return /^-0\.0*$/.test(s) ? s.slice(1) : s;
  }
  function hklText(hkl, symmetry) {
    const [h, k, l] = hkl;
    return symmetry === 2 ? `${h} ${k} ${-(h + k)} ${l}` : `${h} ${k} ${l}`;
  }

  // ---- The API -------------------------------------------------------------

  async function api(path, body) {
    const init = body === undefined ? {} : {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body),
    };
    let res;
    try {
      res = await fetch(path, init);
    } catch (e) {
      return { status: 0, body: { error: "the server cannot be reached" } };
    }
    let json = null;
    try { json = await res.json(); } catch (e) { json = { error: `HTTP ${res.status}` }; }
    return { status: res.status, body: json };
  }

  // ---- Reading the form ----------------------------------------------------

  class FieldError extends Error {
    constructor(field, message) { super(message); this.field = field; }
  }

  function number(id, what, { positive = false, nonNegative = false } = {}) {
    const el = $(id);
    const s = el.value.trim();
    if (s === "") return null;
    const v = Number(s.replace(/^\+/, ""));
    if (!Number.isFinite(v)) throw new FieldError(el, `${what}: '${s}' is not a number`);
    if (positive && !(v > 0)) throw new FieldError(el, `${what} must be positive`);
    if (nonNegative && v < 0) throw new FieldError(el, `${what} must not be negative`);
    return v;
  }

  // "4 0 0; 2 2 0", "4,0,0", "400", "1 0 -1 1" (hexagonal h k i l).
  function parseReflections(text) {
    const out = [];
    for (const part of text.split(";")) {
      const p = part.trim();
      if (p === "") continue;
      let idx;
      if (/^\d{3}$/.test(p)) idx = [...p].map(Number);
      else idx = p.split(/[\s,]+/).map((t) => (/^[+-]?\d+$/.test(t) ? Number(t) : NaN));
      if ((idx.length !== 3 && idx.length !== 4) || idx.some((n) => !Number.isInteger(n)))
        throw new FieldError($("hkl"), `Reflection '${p}': give three indices h k l (or h k i l)`);
      if (idx.length === 4 && idx[2] !== -(idx[0] + idx[1]))
        throw new FieldError($("hkl"), `Reflection '${p}': the third of four indices must be -(h+k)`);
      out.push(idx);
    }
    return out;
  }

  function readMaterial() {
    const req = {};
    const code = $("code").value.trim();
    if (code === "") throw new FieldError($("code"), "Give a material");
    req.code = code;
    req.hkl = parseReflections($("hkl").value);
    const rho = number("rho", "Density", { nonNegative: true });
    if (rho !== null) req.rho = rho;
    const lat = ["lat-a", "lat-b", "lat-c", "lat-alpha", "lat-beta", "lat-gamma"]
      .map((id) => number(id, "Lattice constant", { nonNegative: true }));
    if (lat.some((v) => v !== null)) req.lattice = lat;
    const sym = Number($("symmetry").value);
    if (sym) req.symmetry = sym;
    const poisson = number("poisson", "Poisson ratio");
    if (poisson !== null) req.poisson = poisson;
    const asym = number("asym", "Asymmetry angle");
    if (asym !== null) {
      if (!(Math.abs(asym) < 90))
        throw new FieldError($("asym"), "Asymmetry angle: between −90° and 90°");
      if (asym !== 0) req.asym = asym;
    }
    return req;
  }

  function readCalc() {
    const req = readMaterial();
    const rad = document.querySelector('input[name="rad"]:checked').value;
    if (rad === "line") {
      req.line = $("line").value;
    } else if (rad === "wave") {
      const w = number("wave", "Wavelength", { positive: true });
      if (w === null) throw new FieldError($("wave"), "Give the wavelength in Å");
      req.wave = w;
    } else {
      const e = number("energy", "Energy", { positive: true });
      if (e === null) throw new FieldError($("energy"), "Give the energy in keV");
      req.energy = e;
    }
    return req;
  }

  function clearInvalid() {
    for (const el of document.querySelectorAll('[aria-invalid="true"]'))
      el.removeAttribute("aria-invalid");
  }

  // A request that succeeds clears every error on the page: the inputs are
  // shared, so an error left beside a result would be about other input.
  function clearErrors() {
    $("form-error").hidden = true;
    clearInvalid();
    for (const e of document.querySelectorAll("[data-error]")) e.remove();
    if ($("report").hidden && !$("status").hasChildNodes()) {
      $("empty-note").hidden = false;
      $("results").dataset.state = "empty";
    }
  }

  // Editing a field marked invalid clears its mark, and the message once no mark is left.
  function wireFieldErrors() {
    document.addEventListener("input", (ev) => {
      if (ev.target.getAttribute?.("aria-invalid") !== "true") return;
      ev.target.removeAttribute("aria-invalid");
      if (document.querySelector('[aria-invalid="true"]')) return;
      $("form-error").hidden = true;
      for (const e of document.querySelectorAll(".form-error[data-error]")) e.remove();
    });
  }

  function showFieldError(box, err) {
    box.textContent = err.message;
    box.hidden = false;
    if (err.field) {
      err.field.setAttribute("aria-invalid", "true");
      const details = err.field.closest("details");
      if (details) details.open = true;
      err.field.focus();
    }
  }

  // ---- Results -------------------------------------------------------------

  function el(tag, attrs = {}, text) {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function kvRows(tableId, rows) {
    const body = $(tableId).tBodies[0];
    body.replaceChildren();
    for (const [label, value, field] of rows) {
      const tr = el("tr");
      tr.append(el("th", { scope: "row" }, label));
      const td = el("td", field ? { "data-field": field } : {}, value);
      if (field) td.classList.add("num");
      tr.append(td);
      body.append(tr);
    }
  }

  function messageBlock(kind, title, lines) {
    const box = el("div", { class: `msg-block ${kind}`, ...(kind === "error" ? { "data-error": "" } : {}) });
    box.append(el("p", {}, title));
    if (lines && lines.length) box.append(el("pre", {}, lines.join("\n")));
    return box;
  }

  function renderCalc(r) {
    const status = $("status");
    status.replaceChildren();
    if (r.reflections === undefined) {
      const what = r.ierr < 0 ? "Input incomplete" : "The request failed";
      const why = r.reason ? `: ${r.reason}` : "";
      status.append(messageBlock("error", `${what} (error code ${r.ierr})${why}`, r.messages));
      $("report").hidden = true;
      return;
    }
    if (r.ierr !== 0)
      status.append(messageBlock("error", `No reflection could be computed (error code ${r.ierr})`));
    if (r.messages.length)
      status.append(messageBlock("warning", "Computed, with a warning", r.messages));
    for (const w of r.warnings || [])
      status.append(messageBlock("warning", `Warning: ${w}`));
    for (const n of r.notes || [])
      status.append(messageBlock("note", `Read as: ${n}`));

    const amorphous = r.symmetry === 8;
    const comps = r.components.map((c) =>
      `${c.element} ×${c.atoms}` + (c.occupation !== 1 ? ` (occupation ${c.occupation})` : ""));
    const material = [
      ["Code", r.code],
      ["Symmetry", r.symmetry_name ? `${r.symmetry_name} (${r.symmetry})` : String(r.symmetry)],
      ...(r.crystal_system ? [["Crystal system", r.crystal_system, "crystal_system"]] : []),
      [amorphous ? "Formula unit" : "Atoms per cell", comps.join(", ") || "–"],
    ];
    if (!amorphous) {
      const L = r.lattice;
      material.push(["a, b, c", `${gfmt(L[0])}  ${gfmt(L[1])}  ${gfmt(L[2])} Å`, "lattice"]);
      material.push(["α, β, γ", `${gfmt(L[3])}  ${gfmt(L[4])}  ${gfmt(L[5])}°`, "angles"]);
    }
    material.push(["Density", `${gfmt(r.density)} g/cm³`, "density"]);
    if (r.poisson) material.push(["Poisson ratio", gfmt(r.poisson), "poisson"]);
    kvRows("kv-material", material);

    const xrays = [
      ["Wavelength", `${gfmt(r.wavelength, 7)} Å` + (r.line ? ` (${r.line})` : ""), "wavelength"],
      ["Energy", `${gfmt(r.energy, 7)} keV`, "energy"],
    ];
    if (r.edge_energy > 0)
      // With the digits of the atom table, as the JSON has them.
      xrays.push(["Nearest edge", `${r.edge_energy} keV (${r.edge_element})`, "edge"]);
    kvRows("kv-xrays", xrays);

    const crit = r.critical_angle_rad;
    kvRows("kv-zero", [
      ["xr0", sci(r.xr0), "xr0"],
      ["xi0", sci(r.xi0), "xi0"],
      ["δ = −xr0/2", sci(r.delta), "delta"],
      ["β = xi0/2", sci(r.beta), "beta"],
      ["Critical angle", crit === null ? "–"
        : `${gfmt(crit * 1e3)} mrad (${gfmt(crit * 180 / Math.PI)}°)`, "critical_angle"],
      ["Photoabsorption length", r.photoabsorption_length_um === null ? "–"
        : `${gfmt(r.photoabsorption_length_um)} µm`, "photoabsorption_length"],
    ]);

    const body = $("reflections").tBodies[0];
    body.replaceChildren();
    for (const f of r.reflections) {
      const hkl = hklText(f.hkl, r.symmetry);
      const tr = el("tr", { "data-hkl": hkl });
      tr.append(el("th", { scope: "row" }, `(${hkl})`));
      if (f.error !== null) {
        tr.append(el("td", { class: "note", colspan: "9", "data-field": "error" }, `not computed: ${f.error}`));
      } else if (amorphous) {
        tr.append(el("td", { class: "note", colspan: "9" }, "none: the material is amorphous"));
      } else {
        const cells = [
          ["bragg_angle", fixed(f.bragg_angle, 6)],
          ["d_spacing", gfmt(f.d_spacing)],
          ["xrh_mod", sci(f.xrh_mod)], ["xrh_phase", fixed(f.xrh_phase, 5), "ph"],
          ["xid_mod", sci(f.xid_mod)], ["xid_phase", fixed(f.xid_phase, 5), "ph"],
          ["xiq_mod", sci(f.xiq_mod)], ["xiq_phase", fixed(f.xiq_phase, 5), "ph"],
          ["xih_over_xrh", gfmt(f.xih_over_xrh)],
        ];
        for (const [field, text, cls] of cells) {
          const td = el("td", { "data-field": field }, text);
          if (cls) td.className = cls;
          tr.append(td);
        }
      }
      body.append(tr);
    }
    $("reflections-wrap").hidden = r.reflections.length === 0;
    renderDynamical(r, amorphous);
    $("report").hidden = false;
  }

  function renderDynamical(r, amorphous) {
    const body = $("dynamical").tBodies[0];
    body.replaceChildren();
    let rows = 0;
    for (const f of r.reflections) {
      if (f.error !== null || amorphous) continue;
      const hkl = hklText(f.hkl, r.symmetry);
      const tr = el("tr", { "data-hkl": hkl });
      tr.append(el("th", { scope: "row" }, `(${hkl})`));
      if (f.forbidden) {
        tr.append(el("td", { class: "note", colspan: "7" }, "forbidden (structure factor ≈ 0)"));
      } else {
        const s = f.sigma, p = f.pi;
        const cells = [
          ["darwin_sigma_arcsec", gfmt(s.darwin_width_arcsec, 4)],
          ["darwin_pi_arcsec", gfmt(p.darwin_width_arcsec, 4)],
          ["darwin_sigma_urad", gfmt(s.darwin_width_urad, 4)],
          ["corrected_bragg_angle", fixed(f.corrected_bragg_angle, 6)],
          ["extinction_sigma_um", gfmt(s.extinction_length_um, 4)],
          ["resolution_sigma_ev", gfmt(s.resolution_dE_eV, 4)],
          ["resolution_sigma", gfmt(s.resolution_dE_over_E, 3)],
        ];
        for (const [field, text] of cells) tr.append(el("td", { "data-field": field }, text));
      }
      body.append(tr);
      ++rows;
      // Why a value is left out or where it comes from (grazing, backscattering, pi).
      for (const n of f.forbidden ? [] : f.notes || []) {
        const note = el("tr", { "data-note-for": hkl });
        note.append(el("th", { scope: "row" }, ""), el("td", { class: "note", colspan: "7" }, n));
        body.append(note);
      }
    }
    $("dynamical-geometry").textContent = r.asymmetry_angle
      ? `(asymmetric, α = ${gfmt(r.asymmetry_angle)}°)` : "(symmetric)";
    $("dynamical-wrap").hidden = rows === 0;
  }

  let calcCount = 0;
  async function onCalc(ev) {
    ev.preventDefault();
    const errBox = $("form-error");
    errBox.hidden = true;
    clearInvalid();
    let req;
    try {
      req = readCalc();
    } catch (e) {
      if (!(e instanceof FieldError)) throw e;
      showFieldError(errBox, e);
      return;
    }
    const button = $("calc-button");
    button.disabled = true;
    $("results").setAttribute("aria-busy", "true");
    const { status, body } = await api("/api/calc", req);
    button.disabled = false;
    $("results").removeAttribute("aria-busy");
    if (status === 200 && body.ierr === 0) clearErrors();
    $("empty-note").hidden = true;
    if (status !== 200) {
      $("status").replaceChildren(messageBlock("error", `Not accepted: ${body.error}`));
      $("report").hidden = true;
    } else {
      renderCalc(body);
      if (body.ierr < 0 && (body.messages || []).includes("Density")) askDensity();
    }
    $("results").dataset.state = status === 200 && body.ierr === 0 ? "done" : "failed";
    $("results").dataset.count = String(++calcCount);
  }

  // ---- Listings ------------------------------------------------------------

  // ---- A formula needs its density ------------------------------------------

  let knownCodes = null;  // every code of the structure database, once listed
  // Elements with their counts, and groups of them: "H2O", "Ca(OH)2".
  const TOKEN = "[A-Z](?:[a-z][+-]?)?\\d{0,2}";
  const FORMULA = new RegExp(`^(?:${TOKEN}|\\((?:${TOKEN})+\\)\\d{0,2})+$`);
  const ELEMENT = /^[A-Z](?:[a-z][+-]?)?$/;

  function askDensity() {
    const more = $("rho").closest("details");
    if (more) more.open = true;
  }

  // A code that is no structure and no single element is read as a formula,
  // which the library computes only with a density: show that field.
  function densityForFormula() {
    const code = $("code").value.trim();
    if (!knownCodes || knownCodes.has(code) || ELEMENT.test(code) || !FORMULA.test(code)) return;
    if ($("rho").value.trim() === "") askDensity();
  }

  async function loadMaterials() {
    const ckey = document.querySelector('input[name="ckey"]:checked').value;
    const { status, body } = await api(`/api/list?file=coord&ckey=${ckey}`);
    const list = $("materials");
    list.replaceChildren();
    if (status !== 200 || body.ierr !== 0) {
      $("materials-count").textContent = "(no suggestions: the listing failed)";
      return;
    }
    for (const name of body.names) list.append(el("option", { value: name }));
    if (ckey === "0") {
      knownCodes = new Set(body.names);
      densityForFormula();
    }
    // The symmetry codes take the library's names, which the listing carries.
    (body.symmetry_names || []).forEach((name, i) => {
      const option = $("symmetry").querySelector(`option[value="${i + 1}"]`);
      // The textbook name beside the library's where they differ: "Rhombic (orthorhombic)".
      const standard = (body.crystal_systems || [])[i];
      const letters = (s) => s.replace(/[^A-Za-z]/g, "").toLowerCase();
      if (option) option.textContent = standard && letters(standard) !== letters(name) ? `${name} (${standard})` : name;
    });
    const kind = ckey === "1" ? "crystals" : ckey === "-1" ? "amorphous materials" : "materials";
    $("materials-count").textContent = `${body.names.length} ${kind} to choose from.`;
  }

  async function loadLines() {
    const { status, body } = await api("/api/list?file=wave");
    if (status !== 200 || body.ierr !== 0) return;
    const select = $("line");
    const current = select.value || "Cu-Ka1";
    select.replaceChildren();
    for (const name of body.names) select.append(el("option", { value: name }, name));
    select.value = body.names.includes(current) ? current : body.names[0];
  }

  // Typing a wavelength or an energy chooses it; the radio shows what counts.
  function wireRadiation() {
    const rows = [["line", "rad-line"], ["wave", "rad-wave"], ["energy", "rad-energy"]];
    const mark = () => {
      for (const [, radio] of rows)
        $(radio).closest(".rad-row").classList.toggle("idle", !$(radio).checked);
    };
    for (const [input, radio] of rows) {
      $(input).addEventListener("input", () => { $(radio).checked = true; mark(); });
      $(input).addEventListener("change", () => { $(radio).checked = true; mark(); });
      $(radio).addEventListener("change", mark);
    }
    mark();
    return mark;
  }

  // ---- The scan plot -------------------------------------------------------

  const COLORS = ["#1f5fbf", "#d17a00", "#2e8b57", "#8e44ad", "#c0392b", "#16a085"];

  function svg(tag, attrs = {}, text) {
    const e = document.createElementNS(SVG, tag);
    for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, String(v));
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function niceStep(span, target) {
    const raw = span / target;
    const p = 10 ** Math.floor(Math.log10(raw));
    const m = raw / p;
    return (m < 1.5 ? 1 : m < 3 ? 2 : m < 7 ? 5 : 10) * p;
  }

  function scanSeries(s) {
    const series = [
      { name: "−xr0", values: s.xr0.map((v) => (v === null ? null : -v)) },
      { name: "xi0", values: s.xi0 },
    ];
    for (const r of s.reflections)
      series.push({ name: `|xrh| (${hklText(r.hkl, s.symmetry)})`, values: r.xrh_mod });
    series.forEach((x, i) => { x.color = COLORS[i % COLORS.length]; });
    return series;
  }

  // The Darwin width (sigma) of the first reflection, on the right axis.
  function darwinSeries(s) {
    if (!s.showDarwin || !s.reflections.length) return null;
    const r = s.reflections[0];
    return { name: `Darwin σ (${hklText(r.hkl, s.symmetry)}), µrad`,
             values: r.darwin_width_sigma_urad, color: "#555555", dash: "6 3" };
  }

  // Distinct nearest edges seen along the scan, those within its range.
  function edgesInRange(s, lo, hi) {
    const seen = new Map();
    s.edge_energy.forEach((e, i) => {
      if (e === null || !(e > 0)) return;
      const key = `${s.edge_element[i]} ${e}`;
      if (!seen.has(key)) seen.set(key, { energy: e, element: s.edge_element[i] });
    });
    const all = [...seen.values()];
    return { inside: all.filter((e) => e.energy >= lo && e.energy <= hi), all };
  }

  // The plot is drawn at the size it is shown, one unit a CSS pixel, so its
  // text keeps the sizes of the style sheet on a phone as on a desktop.
  const GAP = 6;  // between labels that must not touch
  let shown = null;  // the scan drawn, redrawn when the plot changes width

  function textWidth(plot, text, cls) {
    const t = svg("text", cls ? { class: cls } : {}, text);
    plot.append(t);
    const w = t.getComputedTextLength();
    t.remove();
    return w > 0 ? w : text.length * 7.5;
  }

  // Edge labels in rows above the plot: in the first row, right of its line
  // or else left of it, where a label clears the other labels of its row and
  // crosses no line running down from a row above, and its own line crosses
  // no label below. Lines that cannot be avoided are crossed; labels never.
  function placeLabels(plot, items, W) {
    const placed = [];
    const apart = (a, row) => placed.every((p) => p.row !== row || p.right + GAP <= a.left || a.right + GAP <= p.left);
    const clear = (a, row) => apart(a, row) && placed.every((p) =>
      p.row === row || (p.row < row ? p.x < a.left - 2 || p.x > a.right + 2 : a.x < p.left - 2 || a.x > p.right + 2));
    for (const it of items) {
      const w = textWidth(plot, it.text, "edge-label");
      const sides = [{ ...it, left: it.x + 4, right: it.x + 4 + w, anchor: "start" },
                     { ...it, left: it.x - 4 - w, right: it.x - 4, anchor: "end" }]
        .filter((a) => a.left >= 2 && a.right <= W - 2);
      if (!sides.length) sides.push({ ...it, left: it.x + 4, right: it.x + 4 + w, anchor: "start" });
      let best = null;
      for (let row = 0; row <= placed.length && !best; ++row)
        for (const a of sides) if (!best && clear(a, row)) best = { ...a, row };
      for (let row = 0; !best; ++row) if (apart(sides[0], row)) best = { ...sides[0], row };
      placed.push(best);
    }
    return placed;
  }

  function drawPlot(s) {
    shown = s;
    const plot = $("plot");
    const figure = $("plot-figure");
    plot.replaceChildren(svg("title", { id: "plot-title" }, `Energy scan of ${s.code}`));
    const darwin = darwinSeries(s);
    const W = Math.max(260, Math.round(figure.clientWidth - 2) || 960);
    const compact = W < 600;
    const L = compact ? 58 : 72, R = darwin ? (compact ? 48 : 66) : 14;
    const PH = Math.round(Math.max(170, Math.min(300, W * 0.34)));
    const B = 46;
    const x = s.energy;
    const series = scanSeries(s);
    const n = x.length;
    const xmin = Math.min(...x), xmax = Math.max(...x);
    const span = xmax > xmin ? xmax - xmin : 1;
    const px = (e) => L + ((e - xmin) / span) * (W - L - R);

    // Absorption edges within the range, their labels in as many rows as they need
    const edges = edgesInRange(s, xmin, xmax);
    const labels = placeLabels(plot, [...edges.inside].sort((a, b) => a.energy - b.energy).map((e) => ({
      e, x: px(e.energy), text: `${e.element} edge ${gfmt(e.energy)} keV` })), W);
    const rows = labels.reduce((m, l) => Math.max(m, l.row + 1), 0);
    const T = rows ? 10 + rows * 16 : 14;
    const Y0 = T + PH;  // the x axis

    // The legend: inside the plot, top right, on a wide screen; below the axis on a narrow one
    const legend = darwin ? [...series, darwin] : series;
    const widths = legend.map((sr) => textWidth(plot, sr.name));
    const entries = [];
    let legendH = 0;
    if (!compact) {
      const lw = Math.max(...widths) + 54;
      const lx = W - R - lw - 8;
      legend.forEach((sr, i) => entries.push({ sr, x: lx + 10, y: T + 24 + i * 18 }));
      entries.box = { x: lx, y: T + 8, width: lw, height: 8 + legend.length * 18 };
    } else {
      let cx = 8, row = 0;
      legend.forEach((sr, i) => {
        const w = widths[i] + 44;
        if (cx + w > W - 4 && cx > 8) { cx = 8; ++row; }
        entries.push({ sr, x: cx, y: Y0 + B + 14 + row * 18 });
        cx += w;
      });
      legendH = 8 + (row + 1) * 18;
    }
    const H = Y0 + B + legendH;
    plot.setAttribute("viewBox", `0 0 ${W} ${H}`);

    let lmin = Infinity, lmax = -Infinity;
    for (const sr of series)
      for (const v of sr.values)
        if (v !== null && v > 0) { lmin = Math.min(lmin, Math.log10(v)); lmax = Math.max(lmax, Math.log10(v)); }
    if (!Number.isFinite(lmin)) { lmin = -8; lmax = -4; }
    let d0 = Math.floor(lmin), d1 = Math.ceil(lmax);
    if (d1 - d0 < 1) d1 = d0 + 1;
    const py = (v) => T + ((d1 - Math.log10(v)) / (d1 - d0)) * PH;

    // Grid and axes; decade labels at least a line apart
    const grid = svg("g", { class: "axis" });
    const every = Math.ceil(20 / (PH / (d1 - d0)));
    for (let d = d0; d <= d1; ++d) {
      const y = py(10 ** d);
      grid.append(svg("line", { class: "gridline", x1: L, x2: W - R, y1: y, y2: y }));
      if ((d1 - d) % every === 0) {
        const t = svg("text", { x: L - 8, y: y + 4, "text-anchor": "end" }, "10");
        t.append(svg("tspan", { class: "exponent", dy: -6 }, String(d).replace("-", "−")));
        grid.append(t);
      }
      if (d < d1)
        for (let m = 2; m <= 9; ++m) {
          const ym = py(m * 10 ** d);
          grid.append(svg("line", { x1: L - 4, x2: L, y1: ym, y2: ym }));
        }
    }
    const step = niceStep(span, Math.max(2, Math.floor((W - L - R) / 75)));
    for (let e = Math.ceil(xmin / step) * step; e <= xmax + step * 1e-9; e += step) {
      const xx = px(e);
      grid.append(svg("line", { class: "gridline", x1: xx, x2: xx, y1: T, y2: Y0 }));
      grid.append(svg("line", { x1: xx, x2: xx, y1: Y0, y2: Y0 + 5 }));
      grid.append(svg("text", { x: xx, y: Y0 + 19, "text-anchor": "middle" },
        gfmt(Number(e.toPrecision(10)))));
    }
    grid.append(svg("path", { d: `M${L},${T}V${Y0}H${W - R}`, fill: "none" }));
    plot.append(grid);
    plot.append(svg("text", { class: "axis-title", x: (L + W - R) / 2, y: Y0 + 38,
      "text-anchor": "middle" }, "Energy, keV"));
    plot.append(svg("text", { class: "axis-title", x: 12, y: T + PH / 2,
      "text-anchor": "middle", transform: `rotate(-90 12 ${T + PH / 2})` }, "susceptibility"));

    for (const l of labels) {
      const g = svg("g", { class: "edge", "data-element": l.e.element, "data-energy": l.e.energy });
      g.append(svg("line", { x1: l.x, x2: l.x, y1: 10 + l.row * 16 + 2, y2: Y0 }));
      g.append(svg("text", { class: "edge-label", x: l.anchor === "start" ? l.x + 4 : l.x - 4,
        y: 10 + l.row * 16 + 10, "text-anchor": l.anchor }, l.text));
      plot.append(g);
    }

    // The Darwin width: a linear axis of its own on the right, from 0.
    if (darwin) {
      const vals = darwin.values.filter((v) => v !== null && v > 0);
      const top = vals.length ? Math.max(...vals) : 1;
      const st = niceStep(top, compact ? 4 : 5);
      const ymax = Math.ceil(top / st) * st;
      darwin.py = (v) => T + (1 - v / ymax) * PH;
      const ax = svg("g", { class: "axis right-axis" });
      ax.append(svg("path", { d: `M${W - R},${T}V${Y0}`, fill: "none" }));
      for (let v = 0; v <= ymax + st * 1e-9; v += st) {
        const y = darwin.py(v);
        ax.append(svg("line", { x1: W - R, x2: W - R + 4, y1: y, y2: y }));
        ax.append(svg("text", { x: W - R + 7, y: y + 4, "text-anchor": "start" },
          gfmt(Number(v.toPrecision(10)))));
      }
      plot.append(ax);
      plot.append(svg("text", { class: "axis-title", x: W - 8, y: T + PH / 2,
        "text-anchor": "middle", transform: `rotate(90 ${W - 8} ${T + PH / 2})` },
        compact ? "Darwin σ, µrad" : "Darwin width σ, µrad"));
    }

    // The curves, broken where a value is missing
    const curve = (values, y) => {
      let d = "", pen = false;
      values.forEach((v, i) => {
        if (v === null || !(v > 0)) { pen = false; return; }
        d += `${pen ? "L" : "M"}${px(x[i]).toFixed(1)},${y(v).toFixed(1)}`;
        pen = true;
      });
      return d;
    };
    if (darwin)
      plot.append(svg("path", { class: "series darwin", d: curve(darwin.values, darwin.py),
        stroke: darwin.color, "stroke-dasharray": darwin.dash, "data-name": darwin.name }));
    for (const sr of series)
      plot.append(svg("path", { class: "series", d: curve(sr.values, py), stroke: sr.color,
        "data-name": sr.name }));

    const lg = svg("g", { class: "legend" });
    if (entries.box)
      lg.append(svg("rect", { ...entries.box, rx: 4, fill: "#ffffff", stroke: "#d9dee6",
        "fill-opacity": 0.92 }));
    for (const { sr, x: ex, y: ey } of entries) {
      lg.append(svg("line", { x1: ex, x2: ex + 24, y1: ey - 4, y2: ey - 4, stroke: sr.color,
        "stroke-width": 3, ...(sr.dash ? { "stroke-dasharray": sr.dash } : {}) }));
      lg.append(svg("text", { x: ex + 32, y: ey }, sr.name));
    }
    plot.append(lg);

    // A cursor that reads out the values, by pointer or by arrow keys
    const cursor = svg("line", { class: "cursor", x1: 0, x2: 0, y1: T, y2: Y0,
      visibility: "hidden" });
    plot.append(cursor);
    const hit = svg("rect", { class: "hit", x: L, y: T, width: W - L - R, height: PH, fill: "transparent" });
    plot.append(hit);
    let at = -1;
    const show = (i) => {
      at = Math.max(0, Math.min(n - 1, i));
      const xx = px(x[at]);
      cursor.setAttribute("x1", xx);
      cursor.setAttribute("x2", xx);
      cursor.setAttribute("visibility", "visible");
      const parts = series.map((sr) => `${sr.name} = ${sci(sr.values[at])}`);
      if (darwin) parts.push(`${darwin.name} = ${gfmt(darwin.values[at], 4)}`);
      const edge = s.edge_energy[at] > 0
        ? `; nearest edge ${s.edge_element[at]} ${gfmt(s.edge_energy[at])} keV` : "";
      $("plot-readout").textContent =
        `E = ${gfmt(x[at])} keV, λ = ${gfmt(s.wavelength[at])} Å: ${parts.join(", ")}${edge}`;
    };
    hit.addEventListener("pointermove", (ev) => {
      const box = plot.getBoundingClientRect();
      const sx = ((ev.clientX - box.left) / box.width) * W;
      const e = xmin + ((sx - L) / (W - L - R)) * span;
      let best = 0;
      for (let i = 1; i < n; ++i) if (Math.abs(x[i] - e) < Math.abs(x[best] - e)) best = i;
      show(best);
    });
    hit.addEventListener("pointerleave", () => {
      cursor.setAttribute("visibility", "hidden");
      $("plot-readout").textContent = summary;
    });
    plot.setAttribute("tabindex", "0");
    plot.onkeydown = (ev) => {
      if (ev.key !== "ArrowLeft" && ev.key !== "ArrowRight") return;
      ev.preventDefault();
      const stepKeys = ev.shiftKey ? 10 : 1;
      show(at < 0 ? 0 : at + (ev.key === "ArrowRight" ? stepKeys : -stepKeys));
    };

    const note = edges.inside.length ? ""
      : edges.all.length ? ` The nearest edge, ${edges.all[0].element} at ${gfmt(edges.all[0].energy)} keV, lies outside the range.`
      : "";
    const summary = `${n} points, ${gfmt(xmin)} to ${gfmt(xmax)} keV. Point at the plot (or focus it and use ←/→) to read the values.${note}`;
    $("plot-readout").textContent = summary;
    figure.dataset.state = "drawn";
    figure.dataset.points = String(n);
    figure.dataset.width = String(W);
    $("plot-save").hidden = false;
  }

  // A phone turned, a window resized: the plot is drawn again at its new width.
  function wirePlotResize() {
    const figure = $("plot-figure");
    let pending = false;
    new ResizeObserver(() => {
      if (!shown || pending) return;
      pending = true;
      requestAnimationFrame(() => {
        pending = false;
        if (Math.abs(figure.clientWidth - 2 - Number(figure.dataset.width)) >= 1) drawPlot(shown);
      });
    }).observe(figure);
  }

  // ---- Saving the plot -------------------------------------------------------

  function download(blob, name) {
    const url = URL.createObjectURL(blob);
    const a = el("a", { href: url, download: name });
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }

  // The plot as a file of its own: the style sheet's look written into
  // presentation attributes, which every SVG viewer reads.
  function plotFile() {
    const plot = $("plot");
    const copy = plot.cloneNode(true);
    const from = [...plot.querySelectorAll("*")], to = [...copy.querySelectorAll("*")];
    const props = ["fill", "fill-opacity", "stroke", "stroke-width", "stroke-dasharray",
                   "font-family", "font-size", "font-weight"];
    from.forEach((e, i) => {
      const cs = getComputedStyle(e);
      for (const p of props) to[i].setAttribute(p, cs.getPropertyValue(p));
    });
    for (const e of copy.querySelectorAll(".cursor, .hit")) e.remove();
    const [, , W, H] = plot.getAttribute("viewBox").split(" ").map(Number);
    copy.setAttribute("xmlns", SVG);
    copy.setAttribute("width", W);
    copy.setAttribute("height", H);
    copy.removeAttribute("tabindex");
    copy.removeAttribute("style");
    copy.insertBefore(svg("rect", { width: W, height: H, fill: getComputedStyle(plot).backgroundColor }),
      copy.querySelector("title").nextSibling);
    return { text: new XMLSerializer().serializeToString(copy), W, H };
  }

  async function savePlot(kind) {
    if (!shown) return;
    const { text, W, H } = plotFile();
    const name = `scan-${shown.code}`;
    if (kind === "svg") {
      download(new Blob([text], { type: "image/svg+xml" }), `${name}.svg`);
      return;
    }
    const img = new Image();
    img.src = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(text)}`;
    await img.decode();
    const scale = 2;  // sharp on a high-density screen and in print
    const canvas = el("canvas", { width: W * scale, height: H * scale });
    const ctx = canvas.getContext("2d");
    ctx.scale(scale, scale);
    ctx.drawImage(img, 0, 0, W, H);
    canvas.toBlob((blob) => download(blob, `${name}.png`), "image/png");
  }

  // The columns of `zyt scan`, named as in the JSON, and the Darwin width
  // when the plot shows it.
  const REFLEX_COLUMNS = ["bragg_angle", "xrh_mod", "xrh_phase", "xid_mod", "xid_phase", "xiq_mod", "xiq_phase"];
  function csvOf(s) {
    const head = ["energy", "wavelength", "xr0", "xi0", "delta", "beta", "edge_energy", "edge_element"];
    const label = (r) => hklText(r.hkl, s.symmetry).replace(/ /g, "_");  // h_k_i_l for hexagonal
    for (const r of s.reflections)
      for (const c of REFLEX_COLUMNS) head.push(`${c}_${label(r)}`);
    const darwin = darwinSeries(s);
    if (darwin) head.push(`darwin_width_sigma_urad_${label(s.reflections[0])}`);
    const rows = [head.join(",")];
    s.energy.forEach((e, i) => {
      const row = [e, s.wavelength[i], s.xr0[i], s.xi0[i], s.delta[i], s.beta[i],
        s.edge_energy[i], s.edge_element[i]];
      for (const r of s.reflections)
        for (const c of REFLEX_COLUMNS) row.push(r[c][i] === null ? "" : r[c][i]);
      if (darwin) row.push(darwin.values[i] === null ? "" : darwin.values[i]);
      rows.push(row.join(","));
    });
    return rows.join("\n") + "\n";
  }

  let csvUrl = null;
  async function onScan(ev) {
    ev.preventDefault();
    const status = $("scan-status");
    status.replaceChildren();
    clearInvalid();
    let req;
    try {
      req = readMaterial();
      const from = number("scan-from", "From", { positive: true });
      const to = number("scan-to", "To", { positive: true });
      if (from === null) throw new FieldError($("scan-from"), "Give the first energy");
      if (to === null) throw new FieldError($("scan-to"), "Give the last energy");
      const pts = $("scan-points").value.trim();
      if (!/^\d+$/.test(pts) || Number(pts) < 2 || Number(pts) > 2000)
        throw new FieldError($("scan-points"), "Points: a whole number from 2 to 2000");
      Object.assign(req, { from, to, points: Number(pts) });
    } catch (e) {
      if (!(e instanceof FieldError)) throw e;
      const box = el("p", { class: "form-error", "data-error": "" });
      status.append(box);
      showFieldError(box, e);
      return;
    }
    const button = $("scan-button");
    button.disabled = true;
    status.append(el("p", { class: "hint" }, "Computing…"));
    const { status: code, body } = await api("/api/scan", req);
    button.disabled = false;
    status.replaceChildren();
    if (code !== 200) {
      status.append(messageBlock("error", `Not accepted: ${body.error}`));
      return;
    }
    if (body.ierr !== 0) {
      status.append(messageBlock("error",
        `The scan failed ${body.at} (error code ${body.ierr})`, body.messages));
      return;
    }
    clearErrors();
    for (const w of body.warnings)
      status.append(messageBlock("warning", `Warning ${w.at}`, w.lines));
    for (const n of body.notes || [])
      status.append(messageBlock("note", `Read as: ${n}`));
    body.showDarwin = $("scan-darwin").checked;
    drawPlot(body);
    if (csvUrl) URL.revokeObjectURL(csvUrl);
    csvUrl = URL.createObjectURL(new Blob([csvOf(body)], { type: "text/csv" }));
    const a = el("a", { href: csvUrl, download: `scan-${body.code}.csv`, class: "csv" },
      "Download the scan as CSV");
    status.append(el("p", { class: "csv-line" }, ""));
    status.lastChild.append(a);
  }

  // ---- The page's state in its URL -------------------------------------------
  // Every named control of a form with data-tool is a query parameter, and
  // "run" names the tools whose requests made what the page shows, so a
  // link reproduces it. A link without "run" (typed by hand, such as
  // ?code=Si&hkl=333&energy=8) computes the request; one with "run=" only
  // fills the form.

  const ran = [];

  function stateControls() {
    return [...document.querySelectorAll("form[data-tool] [name]")]
      .filter((c) => c.type !== "submit" && c.type !== "button");
  }

  function stateQuery() {
    const q = new URLSearchParams();
    for (const c of stateControls()) {
      if (c.type === "radio") { if (c.checked) q.set(c.name, c.value); }
      else if (c.type === "checkbox") q.set(c.name, c.checked ? c.value : "");
      else q.set(c.name, c.value.trim());
    }
    q.set("run", ran.join(","));
    return q;
  }

  function writeState(tool) {
    if (tool && !ran.includes(tool)) ran.push(tool);
    history.replaceState(null, "", `${location.pathname}?${stateQuery()}`);
  }

  // Fills the form from the URL; returns the tools to run, in order.
  function readState() {
    const q = new URLSearchParams(location.search);
    const controls = stateControls();
    if (![...q.keys()].some((k) => k === "run" || controls.some((c) => c.name === k))) return [];
    for (const c of controls) {
      if (!q.has(c.name)) continue;
      const v = q.get(c.name);
      if (c.type === "radio") c.checked = c.value === v;
      else if (c.type === "checkbox") c.checked = v === c.value;
      else if (c.tagName === "SELECT") {
        // A value the listing lacks stays, so that the request says what is wrong with it.
        if (![...c.options].some((o) => o.value === v)) c.append(el("option", { value: v }, v));
        c.value = v;
      } else c.value = v;
    }
    // A hand-made link may give a wavelength or an energy without choosing it.
    if (!q.has("rad"))
      for (const rad of ["energy", "wave", "line"])
        if (q.get(rad)) { $(`rad-${rad}`).checked = true; break; }
    for (const more of document.querySelectorAll("form[data-tool] details")) {
      const given = [...more.querySelectorAll("[name]")].some((c) =>
        q.has(c.name) && q.get(c.name) !== "" && !(c.tagName === "SELECT" && q.get(c.name) === "0"));
      if (given) more.open = true;
    }
    const tools = q.has("run") ? q.get("run").split(",") : ["calc"];
    return tools.map((t) => document.querySelector(`form[data-tool="${CSS.escape(t)}"]`))
      .filter((f) => f);
  }

  async function copyLink() {
    if (!ran.length) writeState(null);
    const link = location.href;
    const note = $("link-status");
    try {
      await navigator.clipboard.writeText(link);
      note.textContent = "Link copied";
    } catch (e) {
      // No clipboard (a page served over plain http to another host): offer the link to copy.
      const box = el("input", { class: "link-text", readonly: "", value: link, "aria-label": "Link" });
      note.replaceChildren(box);
      box.select();
    }
    note.dataset.link = link;
  }

  // ---- Start ---------------------------------------------------------------

  // What the page's other tools (curve.js) share with the request form.
  window.zytPage = { readCalc, api, FieldError, showFieldError, clearErrors, download, svg, niceStep, gfmt, sci,
                     hklText, el };

  document.addEventListener("DOMContentLoaded", async () => {
    $("calc-form").addEventListener("submit", onCalc);
    $("scan-form").addEventListener("submit", onScan);
    // After each tool's own handler: the URL then holds what its request read.
    document.addEventListener("submit", (ev) => {
      if (ev.target.dataset.tool) writeState(ev.target.dataset.tool);
    });
    for (const r of document.querySelectorAll('input[name="ckey"]'))
      r.addEventListener("change", loadMaterials);
    $("code").addEventListener("input", densityForFormula);
    $("copy-link").addEventListener("click", copyLink);
    $("save-png").addEventListener("click", () => savePlot("png"));
    $("save-svg").addEventListener("click", () => savePlot("svg"));
    wireFieldErrors();
    wirePlotResize();
    const markRadiation = wireRadiation();
    const materials = loadMaterials();
    await loadLines();
    const tools = readState();
    markRadiation();
    if (document.querySelector('input[name="ckey"]:checked').value !== "0") await materials.then(loadMaterials);
    densityForFormula();
    for (const form of tools) form.requestSubmit();
  });
})();
