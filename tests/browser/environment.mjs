// What every browser test needs, from the environment ctest gives it: the tracker, Chromium, a
// work folder and this folder's node modules. A test that lacks Chromium or the modules exits 77,
// which ctest counts as skipped, saying which is missing.
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const here = path.dirname(fileURLToPath(import.meta.url));
export const skipped = 77;

// The tracker and the work folder for the test `name`, how to launch Chromium headless with a
// profile of its own in that folder (without the background connections this machine refuses),
// and axe-core's source; or the process ends, as above.
export async function environment(name) {
  const tracker = process.env.ATB_TRACKER;
  const chromium = process.env.ATB_CHROMIUM;
  const work = process.env.ATB_BROWSER_WORK;
  if (!tracker || !work) {
    console.error(`${name}: set ATB_TRACKER and ATB_BROWSER_WORK`);
    process.exit(2);
  }
  if (!chromium || !fs.existsSync(chromium)) {
    console.log("skipped: Chromium was not found (Debian: apt-get install chromium)");
    process.exit(skipped);
  }
  if (!fs.existsSync(path.join(here, "node_modules", "puppeteer-core"))) {
    console.log(`skipped: no node_modules in ${here} (run npm ci there, as tools/setup does)`);
    process.exit(skipped);
  }
  const puppeteer = (await import("puppeteer-core")).default;
  const axeSource = fs.readFileSync(path.join(here, "node_modules", "axe-core", "axe.min.js"), "utf8");
  const launch = () =>
    puppeteer.launch({
      executablePath: chromium,
      headless: true,
      userDataDir: path.join(work, "profile"),
      args: [
        "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--hide-scrollbars",
      ],
    });
  return { tracker, work, launch, axeSource };
}

// Waits for `done` to hold, checking as the file or the process moves on; a tracker that stops
// making progress fails the test after two minutes rather than hanging it.
export async function waitFor(done, what) {
  const deadline = Date.now() + 120_000;
  while (!done()) {
    if (Date.now() > deadline) {
      throw new Error(`gave up waiting for ${what}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}
