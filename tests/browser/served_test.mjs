// The live view of --serve as players see it: the real tracker serves the battle on loopback
// while this test types it line by line, and headless Chromium keeps the page open. After each
// line the page shows the new state without a reload, the live region says whose turn it is
// when that changes, and at the end the page says the tracker has stopped; a tracker killed
// outright leaves a page that says it is not reachable. axe-core finds no violation.
//
//   ATB_TRACKER=... ATB_CHROMIUM=... ATB_BROWSER_WORK=... node served_test.mjs
//
// Exits 77 (skipped) when Chromium or this folder's node_modules (npm ci) are missing, or when
// the tracker was built without the server.
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";

import { environment, skipped, waitFor } from "./environment.mjs";

const { tracker, work, launch, axeSource } = await environment("served_test");
{
  // A build without the server says so and exits 2, before any battle.
  const probe = spawnSync(tracker, ["--serve", "127.0.0.1:0"], { input: "", encoding: "utf8" });
  if (probe.status === 2 && probe.stderr.includes("cannot serve a view: it was built without")) {
    console.log(`skipped: ${probe.stderr.trim()}`);
    process.exit(skipped);
  }
}

fs.rmSync(work, { recursive: true, force: true });
fs.mkdirSync(work, { recursive: true });


// Every tracker started, stopped after the tests if a failure left it running.
const started = [];

// The real tracker serving its battle on a free port of loopback, on input this test types.
class Served {
  constructor() {
    started.push(this);
    this.err = "";
    this.exited = null;
    this.child = spawn(tracker, ["--serve", "127.0.0.1:0"], { stdio: ["pipe", "ignore", "pipe"] });
    this.child.stderr.on("data", (bytes) => {
      this.err += bytes;
    });
    this.child.on("exit", (code, signal) => {
      this.exited = { code, signal };
    });
  }
  async url() {
    const said = () => /serving the battle at (http:\/\/\S+\/)/.exec(this.err);
    await waitFor(() => said() || this.exited, "the address served");
    assert.ok(said(), `no address said; stderr: ${this.err}`);
    const url = said()[1];
    assert.match(url, /^http:\/\/127\.0\.0\.1:\d+\/$/);
    return url;
  }
  type(line) {
    this.child.stdin.write(`${line}\n`);
  }
  async end() {
    this.child.stdin.end();
    await waitFor(() => this.exited, "the tracker to stop");
  }
  async kill() {
    this.child.kill("SIGKILL");
    await waitFor(() => this.exited, "the tracker to die");
  }
}

// What the page shows, as the browser has it now.
function seen() {
  const text = (id) => document.getElementById(id)?.textContent ?? null;
  const names = (id) =>
    [...(document.getElementById(id)?.querySelectorAll("li .name") ?? [])].map(
      (name) => name.textContent,
    );
  return {
    state: text("state"),
    turn: text("turn"),
    actions: text("actions"),
    nowName: text("now-name"),
    nowAsked: text("now-asked"),
    next: names("next"),
    holders: names("holders"),
    live: text("live"),
    link: text("link"),
  };
}

// A page expression: whether the page shows every field of `want`.
const showing = (want) =>
  `((want) => { const now = (${seen})(); return Object.entries(want).every(` +
  `([key, value]) => JSON.stringify(now[key]) === JSON.stringify(value)); })` +
  `(${JSON.stringify(want)})`;

// The battle, a line at a time: what the page must show after each, and the unit and turn the
// live region must then name when they changed (null: they did not). Kol acts twice before
// Vex holds its action over the turn end, where the game master names it and gives it a value.
const steps = [
  { line: "3", want: { turn: "Setting up", actions: "0 of 3 units entered" } },
  { line: "Vex 98", want: { actions: "1 of 3 units entered" } },
  { line: "Kol 99", want: { actions: "2 of 3 units entered" } },
  {
    line: "Ana 97",
    want: {
      turn: "Turn 1",
      actions: "Actions 0 of 3",
      nowName: "Kol",
      next: ["Kol", "Vex", "Ana"],
    },
    live: ["Turn 1", "Kol"],
  },
  { line: "Yes", want: { actions: "Actions 1 of 3", nowName: "Kol" }, live: null },
  {
    line: "Yes",
    want: { actions: "Actions 2 of 3", nowName: "Vex", next: ["Vex", "Kol", "Ana"] },
    live: ["Turn 1", "Vex"],
  },
  {
    line: "No",
    want: { nowName: "Vex", nowAsked: "Using the saved action this turn?" },
    live: null,
  },
  {
    line: "No",
    want: { actions: "End of the turn", nowAsked: "Is the battle over?", holders: ["Vex"] },
    live: ["Turn 1"],
  },
  {
    line: "No",
    want: { turn: "Turn 2", nowAsked: "Which unit was holding an action?" },
    live: ["Turn 2"],
  },
  {
    line: "0",
    want: { nowName: "Vex", nowAsked: "Newest ATB value, for the action held?" },
    live: ["Turn 2", "Vex"],
  },
  {
    line: "96",
    want: {
      nowAsked: "Is another unit holding an action?",
      holders: [],
      next: ["Kol", "Ana", "Vex"],
    },
    live: ["Turn 2"],
  },
  { line: "No", want: { actions: "Actions 0 of 3", nowName: "Kol" }, live: ["Turn 2", "Kol"] },
  { line: "Yes", want: { actions: "Actions 1 of 3", nowName: "Ana" }, live: ["Turn 2", "Ana"] },
];

let browser;

// A tab on the served page, counting the main frame's navigations: the first load is the only
// one there may be.
async function open(url) {
  const tab = await browser.newPage();
  await tab.setViewport({ width: 1280, height: 720, deviceScaleFactor: 1 });
  await tab.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "light" }]);
  const view = { tab, navigations: 0 };
  // Any wait fails at once when the page navigates again.
  view.navigatedAgain = new Promise((resolve, reject) => {
    tab.on("framenavigated", (frame) => {
      if (frame === tab.mainFrame()) {
        view.navigations += 1;
        if (view.navigations > 1) {
          reject(new Error(`the page navigated after its first load, to ${frame.url()}`));
        }
      }
    });
  });
  view.navigatedAgain.catch(() => {});
  await tab.goto(url, { waitUntil: "load" });
  return view;
}

// Waits for the page to show `want`, as the events swap it in.
async function until(view, want, what) {
  const tab = view.tab;
  try {
    await Promise.race([
      tab.waitForFunction(showing(want), { timeout: 120_000, polling: "mutation" }),
      view.navigatedAgain,
    ]);
  } catch (error) {
    const now = await tab.evaluate(seen).catch(() => "nothing");
    throw new Error(`${what}: the page never showed ${JSON.stringify(want)}; it shows ` +
      `${JSON.stringify(now)} (${error.message})`);
  }
}

async function axeViolations(tab) {
  await tab.evaluate(axeSource);
  return tab.evaluate(async () => {
    const found = await window.axe.run(document);
    return found.violations.map((violation) => ({
      id: violation.id,
      nodes: violation.nodes.map((node) => node.failureSummary + " " + node.html),
    }));
  });
}

describe("the page served by --serve", () => {
  before(async () => {
    browser = await launch();
  });
  after(async () => {
    await browser?.close();
    for (const battle of started) {
      if (!battle.exited) {
        battle.child.kill("SIGKILL");
      }
    }
  });

  test("follows the battle line by line without a reload, and says when it stops", async () => {
    const battle = new Served();
    const view = await open(await battle.url());
    const tab = view.tab;
    const page = await tab.$eval("html", () => ({
      live: document.getElementById("live")?.getAttribute("aria-live"),
      link: document.getElementById("link")?.getAttribute("role"),
      refresh: document.querySelector('meta[http-equiv="refresh"]') !== null,
    }));
    assert.deepEqual(page, { live: "polite", link: "status", refresh: false });
    await until(view, { link: "Live", actions: "Counting the units" }, "the first state");
    for (const [k, step] of steps.entries()) {
      const before = await tab.evaluate(() => document.getElementById("live").textContent);
      battle.type(step.line);
      await until(view, step.want, `after "${step.line}" (line ${k + 1})`);
      if (step.live) {
        await Promise.race([
          tab.waitForFunction(
            (before, words) => {
              const live = document.getElementById("live").textContent;
              return live !== before && words.every((word) => live.includes(word));
            },
            { timeout: 120_000, polling: "mutation" },
            before,
            step.live,
          ),
          view.navigatedAgain,
        ]).catch(async (error) => {
          const live = await tab.evaluate(() => document.getElementById("live").textContent);
          assert.fail(`after "${step.line}": #live says "${live}", not a new text naming ` +
            `${step.live.join(" and ")} (it said "${before}"; ${error.message})`);
        });
      }
      if (step.line === "No" && step.want.holders) {
        await tab.screenshot({ path: path.join(work, "holding.png") });
        assert.deepEqual(await axeViolations(tab), [], "axe-core, a unit holding its action");
      }
    }
    await battle.end();
    assert.equal(battle.exited.code, 1, battle.err);
    await until(
      view,
      { link: "The tracker has stopped.", state: "Stopped: input ended" },
      "the end",
    );
    await tab.screenshot({ path: path.join(work, "stopped.png") });
    assert.deepEqual(await axeViolations(tab), [], "axe-core, the battle stopped");
    assert.equal(view.navigations, 1, "the page navigated after its first load");
    await tab.close();
  });

  test("says the tracker is not reachable when it dies", async () => {
    const battle = new Served();
    const view = await open(await battle.url());
    const tab = view.tab;
    battle.type("1");
    battle.type("Ana 99");
    await until(view, { link: "Live", nowName: "Ana" }, "the battle");
    await battle.kill();
    await until(
      view,
      { link: "The tracker is not reachable; trying again…", nowName: "Ana", state: "In battle" },
      "the page after the tracker died",
    );
    assert.equal(view.navigations, 1, "the page navigated after its first load");
    await tab.close();
  });
});
