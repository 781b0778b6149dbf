// The page as users share and see it, in headless Chromium: a link holds the
// request and reproduces its result; at phone width the plot's text stays
// readable and the edge labels keep apart; the plot saves as PNG and SVG;
// errors go once a request succeeds; a formula opens the density field; the
// CSV has the columns the plot shows; without JavaScript the page says so.
// Environment: ZYT_URL (the server), CHROMIUM (the browser), ZYT_NOSCRIPT_CMD
// (the command the page names without JavaScript).
import { readFileSync } from "node:fs";
import { check, failures, finish, launch, openPage } from "./browser.mjs";

const url = process.env.ZYT_URL;

// The numbers and curves a page shows, to compare two pages.
const shown = (page) => page.evaluate(() => ({
  fields: [...document.querySelectorAll("#report [data-field]")].map((e) => e.textContent),
  curves: [...document.querySelectorAll("#plot path.series")].map((p) => [p.dataset.name, p.getAttribute("d")]),
  edges: [...document.querySelectorAll("#plot g.edge")].map((g) => g.dataset.energy),
}));
const calcDone = (page, n) => page.waitForSelector(`#results[data-count="${n}"]`);
const scanDone = (page) => page.waitForSelector('#plot-figure[data-state="drawn"]');
async function submitScan(page, from, to, points) {
  await page.getByLabel("From, keV").fill(String(from));
  await page.getByLabel("To, keV").fill(String(to));
  await page.getByLabel("Points", { exact: true }).fill(String(points));
  await page.evaluate(() => { document.getElementById("plot-figure").dataset.state = "empty"; });
  await page.click("#scan-button");
}
async function runScan(page, from, to, points) {
  await submitScan(page, from, to, points);
  await scanDone(page);
}

// Every text of the plot, as shown: font size times the SVG's scale, and its box.
const plotTexts = (page) => page.evaluate(() => {
  const svg = document.getElementById("plot");
  const scale = svg.getScreenCTM().a;
  return [...svg.querySelectorAll("text, tspan")].map((t) => {
    const r = t.getBoundingClientRect();
    return { text: t.textContent, px: parseFloat(getComputedStyle(t).fontSize) * scale,
             cls: t.getAttribute("class") || "", box: [r.left, r.top, r.right, r.bottom] };
  });
});
const overlap = (a, b) => a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];

const browser = await launch();
try {
  // ---- A link reproduces the result of the request that made it --------
  const page = await openPage(browser, { viewport: { width: 1280, height: 900 } });
  await page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: url });
  await page.goto(url);
  await page.waitForFunction(() => document.querySelectorAll("#line option").length > 10);
  await page.getByLabel("Material", { exact: true }).fill("Si");
  await page.getByLabel("Reflections", { exact: true }).fill("3 3 3");
  await page.getByLabel("Energy in keV").fill("8");
  await page.click("details.more summary");
  await page.getByLabel("Asymmetry angle").fill("2");
  await page.click("#calc-button");
  await calcDone(page, 1);
  await page.getByLabel("Darwin width", { exact: true }).check();
  await runScan(page, 7, 9, 40);
  const link = page.url();
  const query = new URL(link).searchParams;
  check(query.get("code") === "Si" && query.get("hkl") === "3 3 3" && query.get("energy") === "8" &&
        query.get("rad") === "energy" && query.get("asym") === "2" && query.get("from") === "7" &&
        query.get("darwin") === "1" && query.get("run") === "calc,scan", `the page's URL: ${link}`);
  await page.click("#copy-link");
  await page.waitForFunction(() => document.getElementById("link-status").dataset.link);
  const copied = await page.evaluate(() => navigator.clipboard.readText());
  check(copied === link, `copied '${copied}', the page is at '${link}'`);
  const mine = await shown(page);
  check(mine.fields.length > 20 && mine.curves.length === 4, `the first page: ${JSON.stringify(mine)}`);

  const other = await openPage(browser, { viewport: { width: 1280, height: 900 } });
  await other.goto(link);
  await calcDone(other, 1);
  await scanDone(other);
  const theirs = await shown(other);
  check(JSON.stringify(theirs) === JSON.stringify(mine),
        `the link shows other results:\n ${JSON.stringify(theirs)}\n ${JSON.stringify(mine)}`);
  check(await other.$eval("details.more", (d) => d.open), "the link's asymmetry angle is folded away");
  check(await other.inputValue("#scan-points") === "40" && await other.isChecked("#scan-darwin"),
        "the link's scan inputs");

  // Typed by hand: Si 333 at 8 keV, without saying which radiation or what to run.
  await other.goto(`${url}?code=Si&hkl=333&energy=8`);
  await calcDone(other, 1);
  const bragg = await other.textContent('#reflections tr[data-hkl="3 3 3"] [data-field=bragg_angle]');
  const want = await page.textContent('#reflections tr[data-hkl="3 3 3"] [data-field=bragg_angle]');
  check(bragg === want, `Si 333 at 8 keV by hand: ${bragg}, from the form ${want}`);
  // A line the listing lacks is asked for as given, and refused.
  await other.goto(`${url}?code=Si&rad=line&line=Xx-Ka9&run=calc`);
  await calcDone(other, 1);
  check(await other.inputValue("#line") === "Xx-Ka9", "an unknown line of a link was replaced");
  check(await other.$eval("#results", (r) => r.dataset.state) === "failed", "an unknown line computed");

  // The CSV holds the columns of the plot: the Darwin width with the others.
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#scan-status a.csv")]);
  const csv = readFileSync(await download.path(), "utf8").trim().split("\n");
  const head = csv[0].split(",");
  check(head.at(-1) === "darwin_width_sigma_urad_3_3_3" && csv.length === 41 &&
        csv.slice(1).every((r) => r.split(",").length === head.length && Number(r.split(",").at(-1)) > 0),
        `CSV with the Darwin width: ${csv[0]} / ${csv[1]}`);

  // ---- The plot saves as SVG and as PNG ---------------------------------
  const [svgFile] = await Promise.all([page.waitForEvent("download"), page.click("#save-svg")]);
  const svgText = readFileSync(await svgFile.path(), "utf8");
  check(svgFile.suggestedFilename() === "scan-Si.svg" && /^<svg[^>]*xmlns="http:\/\/www.w3.org\/2000\/svg"/.test(svgText) &&
        /<text[^>]*font-size="12px"/.test(svgText) && svgText.includes("Energy, keV") &&
        !svgText.includes('class="hit"'), `the saved SVG: ${svgText.slice(0, 300)}`);
  const width = await page.$eval("#plot", (s) => Number(s.getAttribute("viewBox").split(" ")[2]));
  const [pngFile] = await Promise.all([page.waitForEvent("download"), page.click("#save-png")]);
  const png = readFileSync(await pngFile.path());
  check(png.subarray(1, 4).toString() === "PNG" && png.readUInt32BE(16) === 2 * width,
        `the saved PNG: ${png.length} bytes, ${png.readUInt32BE(16)} wide, the plot ${width}`);

  // ---- Errors go when a request succeeds --------------------------------
  const hkl = page.getByLabel("Reflections", { exact: true });
  await hkl.fill("4 0");
  await page.click("#calc-button");
  check(await page.isVisible("#form-error") && await hkl.getAttribute("aria-invalid") === "true",
        "no error for the reflection '4 0'");
  await hkl.fill("4 0 0");
  check(await page.isHidden("#form-error") && await hkl.getAttribute("aria-invalid") === null,
        "the error stays after the reflection was mended");
  await page.getByLabel("Material", { exact: true }).fill("Xx");
  await submitScan(page, 8, 9, 3);
  await page.waitForSelector("#scan-status .msg-block.error");
  await page.getByLabel("Material", { exact: true }).fill("Si");
  await page.click("#calc-button");
  await calcDone(page, 2);
  check(await page.$$eval("[data-error]", (e) => e.length) === 0 && await page.isHidden("#form-error"),
        "an error of the failed scan stays beside the result");
  await page.getByLabel("Material", { exact: true }).fill("Xx");
  await page.click("#calc-button");
  await calcDone(page, 3);
  await page.getByLabel("Material", { exact: true }).fill("Ge");
  await runScan(page, 8, 9, 3);
  check(await page.$$eval("[data-error]", (e) => e.length) === 0, "the failed request's error stays after a scan");

  // ---- A formula opens the density field --------------------------------
  const fresh = await openPage(browser, { viewport: { width: 1280, height: 900 } });
  await fresh.goto(url);
  await fresh.waitForFunction(() => document.querySelectorAll("#materials option").length > 10);
  const open = () => fresh.$eval("details.more", (d) => d.open);
  for (const [code, opens] of [["Si", false], ["Xe", false], ["Kapton", false], ["H2O", true], ["Ca(OH)2", true]]) {
    await fresh.$eval("details.more", (d) => { d.open = false; });
    await fresh.getByLabel("Material", { exact: true }).fill(code);
    check(await open() === opens, `${code}: the density field ${opens ? "stays folded" : "opened"}`);
  }
  // A formula sent without density: the field opens too, with the library's answer.
  await fresh.$eval("details.more", (d) => { d.open = false; });
  await fresh.getByLabel("Material", { exact: true }).fill("SiO2");
  await fresh.$eval("details.more", (d) => { d.open = false; });
  await fresh.click("#calc-button");
  await calcDone(fresh, 1);
  check(await open(), "a request that lacks its density leaves the field folded");

  // ---- Names as typed, the crystal system, a phase of pi, edge digits ----
  await fresh.goto(`${url}?code=sapphire&hkl=1+1+-2+0&rad=line&line=Cu-Ka1&run=calc`);
  await calcDone(fresh, 1);
  const readAs = await fresh.textContent("#status .msg-block.note");
  check(readAs === "Read as: sapphire → Sapphire", `the note for "sapphire": ${readAs}`);
  check(await fresh.textContent("[data-field=crystal_system]") === "hexagonal or trigonal", "no crystal system for Sapphire");
  const phase = await fresh.textContent('tr[data-hkl="1 1 -2 0"] [data-field=xrh_phase]');
  check(phase === "1.00000", `Sapphire (1 1 -2 0) phase: ${phase}`);
  const options = await fresh.$$eval("#symmetry option", (o) => o.map((x) => x.textContent));
  check(options[5] === "Rhombic (orthorhombic)" && options[1] === "Cubic", `symmetry options: ${options}`);
  await fresh.goto(`${url}?code=Cu&energy=9&hkl=&run=calc`);
  await calcDone(fresh, 1);
  const edge = await fresh.textContent("[data-field=edge]");
  check(edge === "8.979 keV (Cu)", `the Cu K edge: ${edge}`);

  // ---- Phone width: readable text, labels apart, no sideways scroll -----
  const phone = await openPage(browser, { viewport: { width: 360, height: 740 }, deviceScaleFactor: 2,
                                          isMobile: true, hasTouch: true });
  await phone.goto(`${url}?code=Pt&hkl=1+1+1&from=11&to=14.5&points=120&darwin=1&run=scan`);
  await scanDone(phone);
  const edges = await phone.$$eval("#plot g.edge", (g) => g.map((x) => x.dataset.element));
  check(edges.length === 3 && edges.every((e) => e === "Pt"), `Pt L edges in 11-14.5 keV: ${edges}`);
  const texts = await plotTexts(phone);
  const small = texts.filter((t) => !(t.px >= 10));
  check(texts.length > 15 && small.length === 0, `text under 10 px at 360 px width: ${JSON.stringify(small)}`);
  const labels = texts.filter((t) => t.cls === "edge-label" || t.cls === "");
  const svgBox = await phone.$eval("#plot", (s) => { const r = s.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; });
  const clash = [];
  const edgeLabels = texts.filter((t) => t.cls === "edge-label");
  for (let i = 0; i < edgeLabels.length; ++i) {
    const a = edgeLabels[i].box;
    if (a[0] < svgBox[0] - 0.5 || a[2] > svgBox[2] + 0.5) clash.push(`${edgeLabels[i].text} leaves the plot`);
    for (const b of labels) if (b !== edgeLabels[i] && overlap(a, b.box)) clash.push(`${edgeLabels[i].text} / ${b.text}`);
  }
  check(clash.length === 0, `labels that overlap at 360 px: ${clash.join("; ")}`);
  const sideways = await phone.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
  check(sideways <= 0, `the phone page scrolls sideways by ${sideways}px`);
  // Turned to landscape, the plot is drawn again at the new width, as wide as it is shown.
  await phone.setViewportSize({ width: 740, height: 360 });
  await phone.waitForFunction(() => {
    const s = document.getElementById("plot");
    return Math.abs(Number(s.getAttribute("viewBox").split(" ")[2]) - s.getBoundingClientRect().width) < 3;
  });

  // ---- Without JavaScript ------------------------------------------------
  const plain = await openPage(browser, { javaScriptEnabled: false });
  await plain.goto(url);
  const note = await plain.textContent("noscript");
  check(note.includes("needs JavaScript") && note.replace(/\s+/g, " ").includes(process.env.ZYT_NOSCRIPT_CMD),
        `without JavaScript: ${note}`);
} catch (e) {
  // A step that could not go on: the checks so far still count.
  failures.push(`stopped: ${e.message.split("\n")[0]}`);
} finally {
  await browser.close();
}
finish("web page");
