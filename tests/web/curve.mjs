// The rocking-curve tool of the page in headless Chromium: sigma and pi
// drawn with their figures, the log scale, the CSV, the reflection table
// with the strongest marked, and a refusal shown beside the tool.
// Environment: ZYT_URL (the server), CHROMIUM (the browser).
import { readFileSync } from "node:fs";
import { check, finish, launch, openPage } from "./browser.mjs";

const url = process.env.ZYT_URL;
const drawn = (page) => page.waitForSelector('#curve-figure[data-state="drawn"]');
// Each curve of the plot as its [x, y] points.
const curvePoints = (page) => page.$$eval("#curve-plot polyline", (lines) =>
  lines.map((p) => p.getAttribute("points").split(" ").map((xy) => xy.split(",").map(Number))));
const lengths = (curves) => JSON.stringify(curves.map((c) => c.length));
// Whether COORDS (rounded to 0.1 px) follow a + b·VALUES over the indices KEEP: the
// plot's axes map the data linearly, so a point off that line is drawn wrong.
function affine(values, coords, keep = values.map((_, i) => i)) {
  const lo = keep.reduce((a, i) => (values[i] < values[a] ? i : a)), hi = keep.reduce((a, i) => (values[i] > values[a] ? i : a));
  const b = (coords[hi] - coords[lo]) / (values[hi] - values[lo]);
  return keep.every((i) => Math.abs(coords[lo] + b * (values[i] - values[lo]) - coords[i]) < 0.2);
}

const browser = await launch();
try {
  const page = await openPage(browser, { viewport: { width: 1280, height: 900 } });
  await page.goto(url);
  await page.fill("#hkl", "3 3 3");
  await page.click("#curve-button");
  await drawn(page);
  const linear = await curvePoints(page);
  check(lengths(linear) === "[2001,2001]", `sigma and pi curves: ${lengths(linear)}`);

  // The figures and the plot against what the API gives for each polarisation.
  const api = await page.evaluate(async () => {
    const one = async (polarisation) => (await (await fetch("/api/curve", {
      method: "POST", headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ code: "Si", hkl: "3 3 3", line: "Cu-Ka1", points: 2001, polarisation }) })).json());
    return { sigma: await one("sigma"), pi: await one("pi") };
  });
  const cells = await page.$$eval("#curve-figures tbody tr", (rows) =>
    rows.map((r) => [...r.children].map((c) => c.textContent)));
  const shown = await page.evaluate((docs) => docs.map((d) => {
    const g = (v) => `${window.zytPage.gfmt(v, 4)} µrad`;
    return [window.zytPage.gfmt(d.peak_reflectivity, 4), g(d.fwhm_urad), g(d.integrated_reflectivity_urad),
            g(d.centre_offset_urad)];
  }), [api.sigma, api.pi]);
  check(cells.length === 2 && cells[0][0].startsWith("σ") && cells[1][0].startsWith("π"),
        `figure rows: ${cells.map((c) => c[0])}`);
  ["sigma", "pi"].forEach((pol, i) => {
    check(JSON.stringify(cells[i]?.slice(1)) === JSON.stringify(shown[i]),
          `${pol} peak, FWHM, integrated R, centre offset: '${cells[i]?.slice(1)}', the API's '${shown[i]}'`);
    const c = linear[i] || [];
    check(affine(api[pol].angle_urad, c.map((p) => p[0])) && affine(api[pol].reflectivity, c.map((p) => p[1])),
          `the linear ${pol} curve is not the API's reflectivity against angle`);
  });
  check(api.pi.peak_reflectivity < api.sigma.peak_reflectivity, "pi peaks lower than sigma");

  await page.check("#curve-log");
  const log = await curvePoints(page);
  check(lengths(log) === "[2001,2001]", `log scale redraws both curves: ${lengths(log)}`);
  ["sigma", "pi"].forEach((pol, i) => {
    // Above the plot's floor (a millionth of the peak) the height follows log10 R.
    const r = api[pol].reflectivity, top = api.sigma.peak_reflectivity;
    const above = r.map((_, j) => j).filter((j) => r[j] > top * 1e-6);
    check(affine(r.map(Math.log10), (log[i] || []).map((p) => p[1]), above) && above.length > 100,
          `the log-scale ${pol} curve is not log10 of the API's reflectivity`);
  });
  const ticks = await page.$$eval("#curve-plot text", (t) => t.map((x) => x.textContent));
  check(ticks.some((t) => /^1e-\d$/.test(t)), `log ticks: ${ticks}`);
  await page.uncheck("#curve-log");
  check(JSON.stringify(await curvePoints(page)) === JSON.stringify(linear), "back to the linear scale: the same plot");

  // The CSV holds the API's numbers, both curves, every point.
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#curve-csv")]);
  const csv = readFileSync(await download.path(), "utf8").trim().split("\n");
  check(csv[0] === "angle_urad,reflectivity_sigma,transmission_sigma,reflectivity_pi,transmission_pi" &&
        csv.length === 2002, `CSV: ${csv[0]}, ${csv.length} lines`);
  for (const j of [0, 1000, 2000]) {
    const want = [api.sigma.angle_urad[j], api.sigma.reflectivity[j], api.sigma.transmission[j],
                  api.pi.reflectivity[j], api.pi.transmission[j]];
    check(csv[j + 1] === want.join(","), `CSV row ${j + 1}: '${csv[j + 1]}', the API's '${want.join(",")}'`);
  }

  // A Laue curve needs a thickness: said beside the tool.
  await page.selectOption("#curve-geometry", "laue");
  await page.click("#curve-button");
  await page.waitForSelector("#curve-error:not([hidden])");
  check((await page.textContent("#curve-error")).includes("thickness"), "Laue without thickness");
  await page.fill("#curve-thickness", "100");
  await page.fill("#hkl", "2 2 0");
  await page.evaluate(() => { document.getElementById("curve-figure").dataset.state = "empty"; });
  await page.click("#curve-button");
  await drawn(page);
  check(await page.isHidden("#curve-error"), "the error goes once a curve is drawn");

  // The reflection table: the strongest (largest |xrh|) marked once, by d
  // and by strength.
  const reflections = async (sort) => {
    await page.selectOption("#refl-sort", sort);
    await page.evaluate(() => { document.getElementById("refl-table").hidden = true; });
    await page.click("#refl-button");
    await page.waitForSelector("#refl-table:not([hidden])");
    return page.$$eval("#refl-table tbody tr", (r) => r.map((x) =>
      ({ marked: x.className === "strongest", hkl: x.children[0].textContent, xrh: Number(x.children[4].textContent) })));
  };
  const byD = await reflections("d");
  const marked = byD.filter((r) => r.marked);
  check(byD.length > 10 && byD[0].hkl === "1 1 1", `reflection rows: ${byD.length}, first ${byD[0]?.hkl}`);
  check(marked.length === 1 && marked[0].hkl.startsWith("★ ") &&
        byD.every((r) => r.xrh <= marked[0].xrh), `strongest: ${JSON.stringify(marked)}`);
  const byStrength = await reflections("strength");
  check(byStrength[0]?.marked && byStrength.filter((r) => r.marked).length === 1 &&
        byStrength.every((r, i) => i === 0 || r.xrh <= byStrength[i - 1].xrh),
        `by strength: ${byStrength.slice(0, 3).map((r) => r.hkl)}`);
} finally {
  await browser.close();
}
finish("curve page");

