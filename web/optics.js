// Mirrors, multilayers and filters: the layer editor, POST /api/mirror and
// /api/filter, and their plots (reflectivity on a log scale against angle or
// energy; transmission against energy with the absorption edges marked).
// Apart from the calculation form: its own inputs, no URL state.
(() => {
  "use strict";
  const $ = (id) => document.getElementById(id);
  const SVG = "http://www.w3.org/2000/svg";

  function el(tag, attrs = {}, text) {
    const e = tag.startsWith("svg:") ? document.createElementNS(SVG, tag.slice(4)) : document.createElement(tag);
    for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, v);
    if (text !== undefined) e.textContent = text;
    return e;
  }
  const fmt = (v, digits = 4) => (v === null || v === undefined ? "—" : Number(v).toPrecision(digits));
  const num = (id) => {
    const t = $(id).value.trim();
    return t === "" ? null : Number(t);
  };

  // ---- The layer editor ----------------------------------------------------
  // Each row: material, thickness, roughness, density; a button removes it.
  function addRow(tbody, kind, values = {}) {
    const tr = el("tr");
    const n = tbody.rows.length + 1;
    const cells = kind === "filter"
      ? [["code", "Material", "Be"], ["thickness_um", "Thickness, µm", "25"], ["rho", "Density, g/cm³", ""]]
      : [["code", "Material", "Pt"], ["thickness", "Thickness, Å", "300"], ["roughness", "Roughness, Å", "0"],
         ["rho", "Density, g/cm³", ""]];
    for (const [field, label, dflt] of cells) {
      const td = el("td");
      const input = el("input", { "data-field": field, "aria-label": `${label} ${kind} ${n}`,
                                  inputmode: field === "code" ? "text" : "decimal", spellcheck: "false" });
      if (field === "code") input.setAttribute("maxlength", "20");
      input.value = values[field] ?? dflt;
      td.append(input);
      tr.append(td);
    }
    const del = el("button", { type: "button", class: "link-button", "aria-label": `Remove ${kind} ${n}` }, "×");
    del.addEventListener("click", () => tr.remove());
    const last = el("td");
    last.append(del);
    tr.append(last);
    tbody.append(tr);
  }

  function rows(tbody, numbers) {
    return [...tbody.rows].map((tr) => {
      const o = {};
      for (const input of tr.querySelectorAll("input")) {
        const f = input.dataset.field, t = input.value.trim();
        if (t === "") continue;
        o[f] = f === "code" ? t : Number(t);
        if (f !== "code" && !Number.isFinite(o[f])) throw new Error(`${input.getAttribute("aria-label")}: not a number`);
      }
      for (const f of numbers) if (o[f] === undefined) throw new Error(`a row lacks its ${f.replace("_um", "")}`);
      return o;
    });
  }

  // ---- Requests ------------------------------------------------------------
  async function post(path, body) {
    const r = await fetch(path, { method: "POST", headers: { "Content-Type": "application/json" },
                                  body: JSON.stringify(body) });
    const doc = await r.json();
    if (r.status !== 200) throw new Error(doc.error || `HTTP ${r.status}`);
    return doc;
  }

  function showStatus(box, doc, error) {
    box.replaceChildren();
    if (error) {
      box.append(el("p", { class: "form-error" }, error));
      return false;
    }
    if (doc.ierr) {
      const block = el("div", { class: "msg-block error" });
      block.append(el("p", {}, `${doc.error} — error code ${doc.ierr}`));
      if (doc.messages && doc.messages.length) block.append(el("pre", {}, doc.messages.join("\n")));
      box.append(block);
      return false;
    }
    for (const w of doc.warnings || []) box.append(el("p", { class: "hint" }, `Warning: ${w}`));
    return true;
  }

  // ---- Plot ----------------------------------------------------------------
  // series: [{name, y}], x shared; log: a log10 y axis; marks: [{x, label}].
  function plot(svg, x, series, { log, xTitle, yTitle, marks = [] }) {
    svg.replaceChildren();
    const W = 960, H = 360, L = 70, R = 20, T = 16, B = 48;
    const finite = (v) => Number.isFinite(v) && (!log || v > 0);
    const ys = series.flatMap((s) => s.y.filter(finite));
    if (!x.length || !ys.length) return;
    const x0 = Math.min(...x), x1 = Math.max(...x) === x0 ? x0 + 1 : Math.max(...x);
    let y0, y1;
    if (log) {
      y1 = Math.min(0, Math.ceil(Math.log10(Math.max(...ys))));
      y0 = Math.max(y1 - 12, Math.floor(Math.log10(Math.min(...ys))));
      if (y0 === y1) y0 = y1 - 1;
    } else {
      y0 = 0;
      y1 = 1;
    }
    const px = (v) => L + ((v - x0) / (x1 - x0)) * (W - L - R);
    const py = (v) => T + (1 - ((log ? Math.log10(Math.max(v, 10 ** (y0 - 1))) : v) - y0) / (y1 - y0)) * (H - T - B);
    const axis = el("svg:g", { class: "axis" });
    const step = log ? Math.max(1, Math.ceil((y1 - y0) / 6)) : 0.2;
    for (let v = y0; v <= y1 + 1e-9; v += step) {
      const yy = log ? py(10 ** v) : py(v);
      axis.append(el("svg:line", { class: "gridline", x1: L, x2: W - R, y1: yy, y2: yy }));
      axis.append(el("svg:text", { x: L - 6, y: yy + 4, "text-anchor": "end" }, log ? `1e${v}` : v.toFixed(1)));
    }
    const span = x1 - x0, xstep = 10 ** Math.floor(Math.log10(span / 5));
    const mult = span / xstep > 25 ? 5 : span / xstep > 10 ? 2 : 1;
    for (let v = Math.ceil(x0 / (xstep * mult)) * xstep * mult; v <= x1 + 1e-12; v += xstep * mult) {
      axis.append(el("svg:line", { x1: px(v), x2: px(v), y1: H - B, y2: H - B + 5 }));
      axis.append(el("svg:text", { x: px(v), y: H - B + 18, "text-anchor": "middle" }, Number(v.toPrecision(6)).toString()));
    }
    axis.append(el("svg:path", { d: `M${L},${T}V${H - B}H${W - R}`, fill: "none" }));
    axis.append(el("svg:text", { class: "axis-title", x: (L + W - R) / 2, y: H - 8, "text-anchor": "middle" }, xTitle));
    axis.append(el("svg:text", { class: "axis-title", x: 14, y: (T + H - B) / 2, "text-anchor": "middle",
                                 transform: `rotate(-90 14 ${(T + H - B) / 2})` }, yTitle));
    svg.append(axis);
    for (const m of marks) {
      const g = el("svg:g", { class: "edge", "data-element": m.element, "data-energy": m.x });
      g.append(el("svg:line", { x1: px(m.x), x2: px(m.x), y1: T, y2: H - B }));
      g.append(el("svg:text", { class: "edge-label", x: px(m.x) + 3, y: T + 12 }, m.label));
      svg.append(g);
    }
    series.forEach((s, i) => {
      let d = "", pen = "M";
      s.y.forEach((v, j) => {
        if (!finite(v)) { pen = "M"; return; }
        d += `${pen}${px(x[j]).toFixed(1)},${py(v).toFixed(1)}`;
        pen = "L";
      });
      // Colours and dashes from the style sheet (c0 ...): curves on top of each other still show.
      svg.append(el("svg:path", { class: `series c${i % 4}`, d, "data-name": s.name }));
      svg.append(el("svg:text", { class: `legend c${i % 4}`, x: W - R - 6, y: T + 14 + 16 * i,
                                  "text-anchor": "end" }, s.name));
    });
  }

  // ---- Mirror --------------------------------------------------------------
  async function onMirror(ev) {
    ev.preventDefault();
    const box = $("mirror-status"), summary = $("mirror-summary"), fig = $("mirror-figure");
    fig.dataset.state = "busy";
    let doc = null, error = null;
    try {
      const body = { code: $("m-code").value.trim() };
      if (num("m-rho") !== null) body.rho = num("m-rho");
      if (num("m-roughness") !== null) body.roughness = num("m-roughness");
      const layers = rows($("m-layers").tBodies[0], ["thickness"]);
      if (layers.length) body.layers = layers;
      const period = rows($("m-period").tBodies[0], ["thickness"]);
      if (period.length) {
        body.period = period;
        body.periods = num("m-periods");
      }
      if (num("m-points") !== null) body.points = num("m-points");
      if ($("m-against-energy").checked) {
        body.angle = num("m-angle");
        if (num("m-efrom") !== null) body.from = num("m-efrom");
        if (num("m-eto") !== null) body.to = num("m-eto");
      } else {
        body.energy = num("m-energy");
        if (num("m-afrom") !== null) body.angle_from = num("m-afrom");
        if (num("m-ato") !== null) body.angle_to = num("m-ato");
      }
      doc = await post("/api/mirror", body);
    } catch (e) {
      error = e.message;
    }
    summary.replaceChildren();
    if (!showStatus(box, doc, error)) {
      fig.dataset.state = "failed";
      return;
    }
    const energy = doc.against === "energy";
    const x = energy ? doc.energy_kev : doc.angle_mrad;
    plot($("mirror-plot"), x, [
      { name: "R unpolarised", y: doc.reflectivity },
      { name: "R s", y: doc.reflectivity_s },
      { name: "R p", y: doc.reflectivity_p },
    ], { log: true, xTitle: energy ? "Energy, keV" : "Grazing angle, mrad", yTitle: "Reflectivity" });
    const items = [];
    if (energy) items.push(["Critical energy", doc.critical_energy_kev === null ? "none in range" : `${fmt(doc.critical_energy_kev, 5)} keV`]);
    else items.push(["Critical angle", doc.critical_angle_mrad === null ? "—" : `${fmt(doc.critical_angle_mrad, 5)} mrad`]);
    if (doc.period_angstrom) items.push(["Period", `${fmt(doc.period_angstrom, 5)} Å`]);
    for (const p of doc.bragg_peaks || [])
      items.push([`Bragg peak ${p.order}`, energy ? `${fmt(p.energy_kev, 6)} keV, R = ${fmt(p.reflectivity)}`
                                                  : `${fmt(p.angle_mrad, 6)} mrad, R = ${fmt(p.reflectivity)}`]);
    for (const [k, v] of items) {
      const tr = el("tr");
      tr.append(el("th", { scope: "row" }, k), el("td", { "data-field": k.toLowerCase().replace(/ /g, "_") }, v));
      summary.append(tr);
    }
    fig.dataset.state = "drawn";
  }

  // ---- Filter --------------------------------------------------------------
  async function onFilter(ev) {
    ev.preventDefault();
    const box = $("filter-status"), fig = $("filter-figure");
    fig.dataset.state = "busy";
    let doc = null, error = null;
    try {
      const body = { filters: rows($("f-filters").tBodies[0], ["thickness_um"]) };
      if (num("f-from") !== null) body.from = num("f-from");
      if (num("f-to") !== null) body.to = num("f-to");
      if (num("f-points") !== null) body.points = num("f-points");
      doc = await post("/api/filter", body);
    } catch (e) {
      error = e.message;
    }
    if (!showStatus(box, doc, error)) {
      fig.dataset.state = "failed";
      return;
    }
    const series = [{ name: "Stack", y: doc.transmission }];
    if (doc.filters.length > 1)
      doc.filters.forEach((f) => series.push({ name: `${f.code} ${f.thickness_um} µm`, y: f.transmission }));
    plot($("filter-plot"), doc.energy_kev, series, {
      log: false, xTitle: "Energy, keV", yTitle: "Transmission",
      marks: doc.edges.map((e) => ({ x: e.energy_kev, element: e.element, label: `${e.element} ${e.edge}` })),
    });
    fig.dataset.state = "drawn";
  }

  document.addEventListener("DOMContentLoaded", () => {
    if (!$("mirror-form")) return;
    $("m-add-layer").addEventListener("click", () => addRow($("m-layers").tBodies[0], "layer"));
    $("m-add-period").addEventListener("click", () => addRow($("m-period").tBodies[0], "period layer",
      { code: "W", thickness: "12", roughness: "3" }));
    $("f-add").addEventListener("click", () => addRow($("f-filters").tBodies[0], "filter",
      { code: "Al", thickness_um: "100" }));
    addRow($("f-filters").tBodies[0], "filter");
    $("mirror-form").addEventListener("submit", onMirror);
    $("filter-form").addEventListener("submit", onFilter);
  });
})();
