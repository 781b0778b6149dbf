// The rocking-curve tool of the page in headless Chromium: sigma and pi
// drawn with their figures, the log scale, the CSV, the reflection table
// with the strongest marked, and a refusal shown beside the tool.
// Environment: ZYT_URL (the server), CHROMIUM (the browser).
import { readFileSync } from "node:fs";
import { check, finish, launch, openPage } from "./browser.mjs";

const url = process.env.ZYT_URL;
const drawn = (page) => page.waitForSelector('#curve-figure[data-state="drawn"]');
const polylines = (page) => page.evaluate(() =>
  [...document.querySelectorAll("#curve-plot polyline")].map((p) => p.getAttribute("points").split(" ").length));

const browser = await launch();
try {
  const page = await openPage(browser, { viewport: { width: 1280, height: 900 } });
  await page.goto(url);
  await page.fill("#hkl", "3 3 3");
  await page.click("#curve-button");
  await drawn(page);
  check(JSON.stringify(await polylines(page)) === "[2001,2001]", `sigma and pi curves: ${await polylines(page)}`);
  const figures = await page.$$eval("#curve-figures tbody tr", (rows) => rows.map((r) => r.textContent));
  check(figures.length === 2 && figures[0].startsWith("σ") && figures[1].startsWith("π") &&
        figures.every((f) => f.includes("µrad")), `figures: ${figures}`);
  // The same figures as the API gives.
  const api = await page.evaluate(async () => (await (await fetch("/api/curve", {
    method: "POST", headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ code: "Si", hkl: "3 3 3", line: "Cu-Ka1", points: 2001 }) })).json()));
  check(figures[0].includes(window_gfmt(api.fwhm_urad)), `sigma FWHM ${api.fwhm_urad} not in '${figures[0]}'`);

  await page.check("#curve-log");
  check(JSON.stringify(await polylines(page)) === "[2001,2001]", "log scale redraws both curves");
  const ticks = await page.$$eval("#curve-plot text", (t) => t.map((x) => x.textContent));
  check(ticks.some((t) => /^1e-\d$/.test(t)), `log ticks: ${ticks}`);

  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#curve-csv")]);
  const csv = readFileSync(await download.path(), "utf8").trim().split("\n");
  check(csv[0] === "angle_urad,reflectivity_sigma,transmission_sigma,reflectivity_pi,transmission_pi" &&
        csv.length === 2002, `CSV: ${csv[0]}, ${csv.length} lines`);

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

  await page.click("#refl-button");
  await page.waitForSelector("#refl-table:not([hidden])");
  const rows = await page.$$eval("#refl-table tbody tr", (r) => r.map((x) => [x.className, x.textContent]));
  check(rows.length > 10, `reflection rows: ${rows.length}`);
  check(rows.filter(([c]) => c === "strongest").length === 1 && rows[0][1].startsWith("1 1 1"),
        `strongest marked once; first row ${rows[0] && rows[0][1]}`);
} finally {
  await browser.close();
}
finish("curve page");

// The page's %.4g, as the figures table prints it.
function window_gfmt(v) {
  const s = v.toPrecision(4);
  return s.includes("e") ? s : s.replace(/\.?0+$/, "");
}
