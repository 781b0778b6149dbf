// The mirror, multilayer and filter tool of the page in headless Chromium:
// a mirror's curve and critical angle as `zyt mirror --json` gives them, a
// coated multilayer built in the layer editor with its Bragg peaks, an
// energy curve, a filter stack's transmission with the edges in range, and
// the errors of a refused material and of a bad number.
// Environment: ZYT_URL (the server), CHROMIUM, ZYT_EXPECT_DIR (the CLI's
// mirror.json, multilayer.json and filter.json), SCREENSHOT (optional PNG
// path of the tool).
import { readFileSync } from "node:fs";
import { check, failures, finish, launch, openPage } from "./browser.mjs";

const url = process.env.ZYT_URL;
const expect = (name) => JSON.parse(readFileSync(`${process.env.ZYT_EXPECT_DIR}/${name}`, "utf8"));
const num = (text) => Number(text.match(/-?[\d.]+(?:[eE][-+]?\d+)?/)[0]);
const close = (got, want, digits) => Math.abs(got - want) <= Math.abs(want) * 10 ** (1 - digits) * 0.51;

const browser = await launch();
try {
  const page = await openPage(browser, { viewport: { width: 1366, height: 900 } });
  await page.goto(url);
  const drawn = async (fig, run) => {
    await page.evaluate((f) => { document.getElementById(f).dataset.state = "empty"; }, fig);
    await run();
    await page.waitForFunction((f) => ["drawn", "failed"].includes(document.getElementById(f).dataset.state), fig);
    return page.$eval(`#${fig}`, (f) => f.dataset.state);
  };
  const curves = (svg) => page.$$eval(`#${svg} path.series`, (p) => p.map((x) => ({
    name: x.dataset.name, points: (x.getAttribute("d").match(/[ML]/g) || []).length })));

  // A Pt mirror at 10 keV over the default range, submitted with Enter.
  const mirror = expect("mirror.json");
  check(await drawn("mirror-figure", () => page.getByLabel("Mirror energy, keV").press("Enter")) === "drawn",
        "the mirror curve was not drawn");
  let c = await curves("mirror-plot");
  check(c.length === 3 && c.every((x) => x.points === mirror.angle_mrad.length),
        `mirror curves: ${JSON.stringify(c)}, CLI ${mirror.angle_mrad.length} points`);
  const crit = await page.textContent("[data-field=critical_angle]");
  check(crit && close(num(crit), mirror.critical_angle_mrad, 5), `critical angle ${crit}, CLI ${mirror.critical_angle_mrad}`);

  // Rh 300 A on a W/B4C multilayer of 40 periods on Si, built in the editor.
  const ml = expect("multilayer.json");
  await page.getByLabel("Substrate", { exact: true }).fill("Si");
  await page.click("#m-add-layer");
  await page.getByLabel("Material layer 1").fill("Rh");
  await page.click("#m-add-period");
  await page.click("#m-add-period");
  await page.getByLabel("Material period layer 2").fill("B4C");
  await page.getByLabel("Thickness, Å period layer 2").fill("18");
  await drawn("mirror-figure", () => page.click("#mirror-button"));
  const peaks = await page.$$eval("#mirror-summary tr", (r) => r.map((x) => x.textContent));
  const first = ml.bragg_peaks[0];
  const shown = await page.textContent("[data-field=bragg_peak_1]");
  check(shown && close(num(shown), first.angle_mrad, 6), `Bragg peak 1: ${shown}, CLI ${first.angle_mrad}`);
  check(peaks.length === 2 + ml.bragg_peaks.length, `summary rows: ${peaks.join(" | ")}`);

  // Against energy at 3 mrad: the x axis is energy.
  await page.getByLabel("energy at").check();
  await drawn("mirror-figure", () => page.click("#mirror-button"));
  const axis = await page.$$eval("#mirror-plot .axis-title", (t) => t.map((x) => x.textContent));
  check(axis.includes("Energy, keV"), `axis titles ${axis}`);

  // Be 25 um and Cu 10 um from 5 to 30 keV: the Cu K edge marked.
  const filter = expect("filter.json");
  await page.click("#f-add");
  await page.getByLabel("Material filter 2").fill("Cu");
  await page.getByLabel("Thickness, µm filter 2").fill("10");
  await page.getByLabel("Filter start energy, keV").fill("5");
  await page.getByLabel("Filter end energy, keV").fill("30");
  await page.getByLabel("Filter points").fill("251");
  check(await drawn("filter-figure", () => page.click("#filter-button")) === "drawn", "no filter curve");
  c = await curves("filter-plot");
  check(c.length === 3 && c.every((x) => x.points === 251), `filter curves ${JSON.stringify(c)}`);
  const edges = await page.$$eval("#filter-plot g.edge", (g) => g.map((x) => [x.dataset.element, Number(x.dataset.energy)]));
  check(JSON.stringify(edges) === JSON.stringify(filter.edges.map((e) => [e.element, e.energy_kev])),
        `edges ${JSON.stringify(edges)}`);

  // A formula without density: the library's lines and code; a bad number: a plain error.
  await page.getByLabel("Material filter 1").fill("H2O");
  check(await drawn("filter-figure", () => page.click("#filter-button")) === "failed", "H2O without density drawn");
  const block = await page.textContent("#filter-status .msg-block.error");
  check(block && block.includes("error code -2") && block.includes("H2O"), `failure block: ${block}`);
  await page.getByLabel("Material filter 1").fill("Be");
  await page.getByLabel("Thickness, µm filter 1").fill("x");
  await drawn("filter-figure", () => page.click("#filter-button"));
  const err = await page.textContent("#filter-status .form-error");
  check(err && err.includes("not a number"), `bad number: ${err}`);
  if (process.env.SCREENSHOT) {
    await page.getByLabel("Thickness, µm filter 1").fill("25");
    await drawn("filter-figure", () => page.click("#filter-button"));
    await page.locator("section.optics").screenshot({ path: process.env.SCREENSHOT });
  }
} catch (e) {
  failures.push(`stopped: ${e.message.split("\n")[0]}`);
} finally {
  await browser.close();
}

finish("web optics");
