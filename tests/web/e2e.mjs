// The web form in headless Chromium: a failing request shows the library's
// message block; Si, Cu-Ka1, reflection 400 gives the numbers of
// `zyt calc --json`; a scan draws its curves and marks the absorption edge.
// Environment: ZYT_URL (the server), ZYT_EXPECT (the CLI's JSON for the Si
// request), ZYT_EXPECT_CSV_HEAD (the header line of `zyt scan` for Quartz
// 1 0 -1 1), CHROMIUM (the browser), SCREENSHOT (optional PNG path).
import { readFileSync } from "node:fs";
import { check, failures, finish, launch, openPage } from "./browser.mjs";

const url = process.env.ZYT_URL;
const expected = JSON.parse(readFileSync(process.env.ZYT_EXPECT, "utf8"));

// A number as the page prints it: "−1.50774E-05", "34.564423", "2.329 g/cm³".
const num = (text) => Number(text.replace(/−/g, "-").match(/-?[\d.]+(?:[eE][-+]?\d+)?/)[0]);
// Printed with `digits` significant digits: equal to that precision.
const close = (got, want, digits) =>
  Math.abs(got - want) <= Math.abs(want) * 10 ** (1 - digits) * 0.51 + 1e-300;

const browser = await launch();
try {
  const page = await openPage(browser, { viewport: { width: 1366, height: 768 } });

  await page.goto(url);
  // The listings fill the line picker and the material suggestions.
  await page.waitForFunction(() => document.querySelectorAll("#line option").length > 10);
  await page.waitForFunction(() => document.querySelectorAll("#materials option").length > 10);
  const lines = await page.$$eval("#line option", (o) => o.map((x) => x.value));
  check(lines.includes("Cu-Ka1") && lines.includes("Mo-Ka1"), `line picker: ${lines.join(" ")}`);
  const all = await page.$$eval("#materials option", (o) => o.length);
  const symmetries = await page.$$eval("#symmetry option", (o) => o.map((x) => x.textContent));
  check(symmetries[1] === "Cubic" && symmetries[8] === "** Amorphous **",
        `symmetry names: ${symmetries.join(" | ")}`);
  await page.getByLabel("amorphous", { exact: true }).check();
  await page.waitForFunction((n) => document.querySelectorAll("#materials option").length !== n, all);
  const amorphous = await page.$$eval("#materials option", (o) => o.map((x) => x.value));
  check(amorphous.length > 0 && amorphous.length < all && !amorphous.includes("Si"),
        `amorphous filter: ${amorphous.length} of ${all}`);
  await page.getByLabel("all", { exact: true }).check();

  // A material the databases do not know: the message block and its code.
  const material = page.getByLabel("Material", { exact: true });
  await material.fill("Xx");
  await material.press("Enter");
  await page.waitForSelector('#results[data-count="1"]');
  const block = await page.textContent("#status .msg-block.error");
  check(block && block.includes("error code 4") && block.includes("Xx"), `failure block: ${block}`);

  // Si, Cu-Ka1, reflection 400, submitted with Enter from the keyboard.
  await material.fill("Si");
  await page.getByLabel("X-ray line", { exact: true }).check();
  await page.getByLabel("Line name", { exact: true }).selectOption("Cu-Ka1");
  const hkl = page.getByLabel("Reflections", { exact: true });
  await hkl.fill("4 0 0");
  await hkl.press("Enter");
  await page.waitForSelector('#results[data-count="2"][data-state="done"]');
  const field = (sel) => page.textContent(sel);
  const r = expected.reflections[0];
  const values = [
    ["[data-field=xr0]", expected.xr0, 6],
    ["[data-field=xi0]", expected.xi0, 6],
    ["[data-field=delta]", expected.delta, 6],
    ["[data-field=density]", expected.density, 6],
    ["[data-field=wavelength]", expected.wavelength, 7],
    ['tr[data-hkl="4 0 0"] [data-field=bragg_angle]', r.bragg_angle, 8],
    ['tr[data-hkl="4 0 0"] [data-field=d_spacing]', r.d_spacing, 6],
    ['tr[data-hkl="4 0 0"] [data-field=xrh_mod]', r.xrh_mod, 6],
    ['tr[data-hkl="4 0 0"] [data-field=xid_mod]', r.xid_mod, 6],
    ['tr[data-hkl="4 0 0"] [data-field=xiq_mod]', r.xiq_mod, 6],
    ['tr[data-hkl="4 0 0"] [data-field=xih_over_xrh]', r.xih_over_xrh, 6],
    ['#dynamical tr[data-hkl="4 0 0"] [data-field=darwin_sigma_arcsec]', r.sigma.darwin_width_arcsec, 4],
    ['#dynamical tr[data-hkl="4 0 0"] [data-field=corrected_bragg_angle]', r.corrected_bragg_angle, 8],
    ['#dynamical tr[data-hkl="4 0 0"] [data-field=extinction_sigma_um]', r.sigma.extinction_length_um, 4],
  ];
  for (const [sel, want, digits] of values) {
    const text = await field(sel);
    check(text !== null && close(num(text), want, digits), `${sel}: page '${text}', CLI ${want}`);
  }
  const edge = await field("[data-field=edge]");
  check(edge && edge.includes("Si") && close(num(edge), expected.edge_energy, 6), `edge: ${edge}`);
  check(await page.isHidden("#status .msg-block"), "a message block after a clean request");

  // Nothing wider than a laptop screen.
  const wide = await page.evaluate(() => {
    const doc = document.documentElement, table = document.getElementById("reflections-wrap");
    const dyn = document.getElementById("dynamical-wrap");
    return Math.max(doc.scrollWidth - doc.clientWidth, table.scrollWidth - table.clientWidth,
                    dyn.scrollWidth - dyn.clientWidth);
  });
  check(wide <= 0, `the page or its table scrolls sideways by ${wide}px`);

  // A note row under the reflection it explains: pi of Si 422 at Cu-Ka1
  // (2 theta = 88 degrees) is weaker than the absorption.
  await hkl.fill("4 2 2");
  await hkl.press("Enter");
  await page.waitForSelector('#results[data-count="3"][data-state="done"]');
  const note = await page.textContent('#dynamical tr[data-note-for="4 2 2"] td.note');
  check(note === "pi: C|chih| below xi0: absorption outweighs the reflection", `Si 422 note: ${note}`);
  check(await page.textContent('#dynamical tr[data-hkl="4 2 2"] [data-field=darwin_pi_arcsec]') === "–",
        "Si 422: a pi width beside the note");
  await hkl.fill("4 0 0");
  await hkl.press("Enter");
  await page.waitForSelector('#results[data-count="4"][data-state="done"]');

  // The scan: three curves; over 1 to 10 keV the Si K edge is marked.
  const scan = async (from, to, n) => {
    await page.getByLabel("From, keV").fill(String(from));
    await page.getByLabel("To, keV").fill(String(to));
    const points = page.getByLabel("Points", { exact: true });
    await points.fill(String(n));
    const before = await page.$$eval("#plot path.series", (p) => p.map((x) => x.getAttribute("d")).join());
    await points.press("Enter");
    await page.waitForFunction((b) => {
      const f = document.getElementById("plot-figure");
      const d = [...document.querySelectorAll("#plot path.series")].map((x) => x.getAttribute("d")).join();
      return f.dataset.state === "drawn" && d !== b;
    }, before);
    return page.$$eval("#plot path.series", (p) => p.map((x) => ({
      name: x.dataset.name, segments: (x.getAttribute("d").match(/[ML]/g) || []).length,
      moves: (x.getAttribute("d").match(/M/g) || []).length })));
  };
  // The CSV of a hexagonal scan names its columns as `zyt scan` does (h k i l).
  await material.fill("Quartz");
  await hkl.fill("1 0 -1 1");
  await scan(8, 9, 2);
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#scan-status a.csv")]);
  const csv = readFileSync(await download.path(), "utf8");
  const head = csv.split("\n")[0];
  check(head === process.env.ZYT_EXPECT_CSV_HEAD, `CSV header: ${head}`);
  await material.fill("Si");
  await hkl.fill("4 0 0");

  let curves = await scan(5, 30, 200);
  check(curves.length === 3, `scan curves: ${JSON.stringify(curves)}`);
  for (const c of curves) check(c.segments === 200 && c.moves === 1, `curve ${c.name}: ${c.segments} points`);
  check(curves.map((c) => c.name).join("|") === "−xr0|xi0||xrh| (4 0 0)", `legend: ${curves.map((c) => c.name)}`);
  check(await page.$$eval("#plot g.edge", (g) => g.length) === 0, "an edge marked outside 5-30 keV");

  curves = await scan(1, 10, 181);
  const edges = await page.$$eval("#plot g.edge", (g) => g.map((x) => [x.dataset.element, Number(x.dataset.energy)]));
  check(edges.some(([el, e]) => el === "Si" && Math.abs(e - 1.839) < 0.01), `edges: ${JSON.stringify(edges)}`);
  // Below about 4.6 keV the 400 reflection does not exist: its curve starts later.
  const xrh = curves.find((c) => c.name.startsWith("|xrh|"));
  check(xrh && xrh.segments > 50 && xrh.segments < 181, `|xrh| over 1-10 keV: ${JSON.stringify(xrh)}`);
  // The Darwin width as a fourth curve, on its own axis.
  await page.getByLabel("Darwin width", { exact: true }).check();
  curves = await scan(5, 30, 50);
  check(curves.length === 4 && curves[0].name.startsWith("Darwin σ (4 0 0)") && curves[0].segments === 50,
        `Darwin curve: ${JSON.stringify(curves)}`);
  check(await page.$$eval("#plot g.right-axis text", (t) => t.length) > 2, "no axis for the Darwin width");
  await page.getByLabel("Darwin width", { exact: true }).uncheck();
  await page.hover("#plot", { position: { x: 500, y: 200 } });
  const readout = await page.textContent("#plot-readout");
  check(readout.includes("keV") && readout.includes("xi0 ="), `readout: ${readout}`);

  if (process.env.SCREENSHOT) {
    await page.mouse.move(0, 0);
    await page.screenshot({ path: process.env.SCREENSHOT, fullPage: true });
  }
} catch (e) {
  // A step that could not go on: the checks so far still count.
  failures.push(`stopped: ${e.message.split("\n")[0]}`);
} finally {
  await browser.close();
}

finish("web e2e");
