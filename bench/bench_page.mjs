// The page's rocking-curve drawing time in headless Chromium: a 2,001-point
// Si 333 curve at Cu-Ka1, sigma and pi, asked for through the page's own
// form, then redrawn on the log scale. The times are the page's own
// performance measures: from the answers' arrival (both parsed) to the end
// of the frame that shows the plot, and of that the script that builds it.
// Environment: ZYT_URL (the server), CHROMIUM (the browser).
// Arguments: [--runs N] (20), [--quick] (2 runs: the smoke test),
// [--points N] (2001; the page takes up to 10001), [--cpu-slowdown N]
// (Chromium's CPU throttling: N times slower, as a slower machine).
import { launch } from "../tests/web/browser.mjs";

const args = process.argv.slice(2);
const quick = args.includes("--quick");
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? Number(args[i + 1]) : fallback;
};
const runs = option("--runs", quick ? 2 : 20);
const slowdown = option("--cpu-slowdown", 1), POINTS = option("--points", 2001), TARGET_MS = 100;
if (!Number.isInteger(runs) || runs < 1 || !(slowdown >= 1) ||
    !Number.isInteger(POINTS) || POINTS < 2 || POINTS > 10001) {
  console.error("bench_page: --runs takes a whole number from 1, --points one from 2 to 10001, " +
                "--cpu-slowdown a number from 1");
  process.exit(2);
}

const errors = [];
const browser = await launch();
try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  page.on("pageerror", (e) => errors.push(`page error: ${e.message}`));
  page.on("console", (m) => { if (m.type() === "error") errors.push(`console: ${m.text()}`); });
  page.setDefaultTimeout(30000);
  if (slowdown > 1)
    await (await context.newCDPSession(page)).send("Emulation.setCPUThrottlingRate", { rate: slowdown });
  await page.goto(process.env.ZYT_URL);
  await page.fill("#code", "Si");
  await page.fill("#hkl", "3 3 3");
  await page.fill("#curve-points", String(POINTS));
  await page.selectOption("#curve-pol", "both");

  // ACT on the page, then the measure NAME it makes: [to the painted frame, script only].
  const timed = async (name, act) => {
    await page.evaluate(() => { performance.clearMarks(); performance.clearMeasures(); });
    await act();
    await page.waitForFunction((n) => performance.getEntriesByName(n, "measure").length > 0, name);
    const [total, script] = await page.evaluate((n) => {
      const m = performance.getEntriesByName(n, "measure")[0];
      const s = performance.getEntriesByName(`${n}-script`, "mark")[0];
      return [m.duration, s.startTime - m.startTime];
    }, name);
    const lines = await page.$$eval("#curve-plot .curve", (c) => c.map((p) => p.getAttribute("points").split(" ").length));
    if (JSON.stringify(lines) !== JSON.stringify([POINTS, POINTS]))
      throw new Error(`${name}: the plot holds curves of ${lines} points, not two of ${POINTS}`);
    return [total, script];
  };

  const cases = { "answer to plot, linear": [], "log-scale redraw": [] };
  for (let i = 0; i < runs; i++) {
    cases["answer to plot, linear"].push(await timed("zyt-curve-draw", () => page.click("#curve-button")));
    cases["log-scale redraw"].push(await timed("zyt-curve-redraw", () => page.check("#curve-log")));
    await timed("zyt-curve-redraw", () => page.uncheck("#curve-log"));
  }

  const median = (v) => {
    const s = [...v].sort((a, b) => a - b), m = s.length >> 1;
    return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
  };
  const ms = (v) => v.toFixed(1).padStart(7);
  console.log(`Chromium ${browser.version()}${slowdown > 1 ? `, CPU ${slowdown} times slower` : ""}, ` +
              `${POINTS}-point curve, sigma and pi, ${runs} runs; ms`);
  // The first drawing of a fresh page is the slowest: its code is cold and
  // the page lays out the tool's figures for the first time.
  console.log("case                      median    worst    first  script median  script worst");
  let worst = 0;
  for (const [name, samples] of Object.entries(cases)) {
    const total = samples.map((s) => s[0]), script = samples.map((s) => s[1]);
    worst = Math.max(worst, ...total);
    console.log(`${name.padEnd(24)}${ms(median(total))}  ${ms(Math.max(...total))}  ${ms(total[0])}` +
                `  ${ms(median(script)).padStart(13)}  ${ms(Math.max(...script)).padStart(12)}`);
  }
  console.log(`target: drawn within ${TARGET_MS} ms of the answer: ${worst <= TARGET_MS ? "met" : "not met"} (worst ${worst.toFixed(1)} ms)`);
} catch (e) {
  errors.push(e.message);
} finally {
  await browser.close();
}
if (errors.length) {
  for (const e of errors) console.log(`bench_page: ${e}`);
  process.exit(1);
}
