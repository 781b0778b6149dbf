// What the page tests share: headless Chromium from PATH (never a download),
// pages that record script errors, and checks that fail the run at its end.
import { chromium } from "playwright-core";

export const failures = [];
export const check = (ok, what) => { if (!ok) failures.push(what); };

export async function launch() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM,
    headless: true,
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
  });
}

// A page of its own context; a script error or console error on it is a failure.
export async function openPage(browser, options = {}) {
  const context = await browser.newContext({ acceptDownloads: true, ...options });
  const page = await context.newPage();
  page.on("pageerror", (e) => failures.push(`page error: ${e.message}`));
  page.on("console", (m) => { if (m.type() === "error") failures.push(`console: ${m.text()}`); });
  page.setDefaultTimeout(15000);
  return page;
}

export function finish(name) {
  if (failures.length) {
    for (const f of failures) console.log(`FAIL: ${f}`);
    process.exit(1);
  }
  console.log(`${name}: all checks passed`);
}
