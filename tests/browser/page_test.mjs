// The page of --view as players see it: the real tracker writes it at chosen points of a battle,
// and headless Chromium shows it at a TV's, a laptop's and a phone's sizes. Every listed item lies
// inside its panel, "+N more" shows whenever items are hidden, axe-core finds no violation in
// light or dark, and text grows with browser zoom. Screenshots of each state are left in the
// work folder.
//
//   ATB_TRACKER=... ATB_CHROMIUM=... ATB_BROWSER_WORK=... node page_test.mjs
//
// Exits 77 (skipped) when Chromium or this folder's node_modules (npm ci) are missing.
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";

import { environment, waitFor } from "./environment.mjs";

const { tracker, work, launch, axeSource } = await environment("page_test");

fs.rmSync(work, { recursive: true, force: true });
fs.mkdirSync(work, { recursive: true });

const read = (file) => {
  try {
    return fs.readFileSync(file, "utf8");
  } catch {
    return "";
  }
};


// The real tracker with a page, on input this test types: a battle at the table.
class Battle {
  constructor(name) {
    this.folder = path.join(work, "runs", name);
    fs.mkdirSync(this.folder, { recursive: true });
    this.page = path.join(this.folder, "page.html");
    this.err = "";
    this.exited = null;
    this.child = spawn(tracker, ["--view", this.page], { stdio: ["pipe", "ignore", "pipe"] });
    this.child.stderr.on("data", (bytes) => {
      this.err += bytes;
    });
    this.child.on("exit", (code, signal) => {
      this.exited = { code, signal };
    });
  }
  async started() {
    await waitFor(() => read(this.page).includes("Counting the units"), "the first page");
  }
  // Types `input` and waits for the page to hold `shows`.
  async type(input, shows) {
    this.child.stdin.write(input);
    await waitFor(
      () => read(this.page).includes(shows) || this.exited,
      `a page showing ${shows}`,
    );
    assert.ok(read(this.page).includes(shows), `${shows} not shown; stderr: ${this.err}`);
  }
  async end() {
    this.child.stdin.end();
    await waitFor(() => this.exited, "the tracker to stop");
  }
  async signal(name) {
    this.child.kill(name);
    await waitFor(() => this.exited, "the tracker to stop");
  }
  // The page as it is now, kept as the state `name`.
  // Keeps the page as it is now: as written (`live`), and without its refresh (`file`). The
  // measures and screenshots look at the still copy, the same page but for the reload every
  // second, which on a busy machine can keep a screenshot from ever completing.
  keep(name) {
    const live = path.join(work, "states", `${name}.html`);
    const still = path.join(work, "states", `${name}-still.html`);
    fs.mkdirSync(path.dirname(live), { recursive: true });
    fs.copyFileSync(this.page, live);
    const text = fs.readFileSync(live, "utf8");
    const refresh = '<meta http-equiv="refresh" content="1">';
    assert.ok(text.includes(refresh), `${name}: the page does not refresh itself`);
    fs.writeFileSync(still, text.replace(refresh, ""));
    states.push({ name, file: still, live });
  }
}

const states = [];
const units = (names) => names.map((name, k) => `${name}\n${90 + (k % 10)}\n`).join("");
const heroes = [
  "Aldric", "Mirelle", "Grub", "Ogre", "Sable", "Thorn", "Wren", "Kestrel", "Ysolde", "Bram",
  "Corin", "Dagny", "Elric", "Fenna", "Galen", "Hild", "Ivo", "Jorund", "Kaia", "Lorcan",
  "Maren", "Nils", "Orla", "Pell",
];

// Every state the page is checked in, each made by the real tracker.
async function makeStates() {
  {
    const battle = new Battle("setup");
    await battle.started();
    await battle.type("40\n" + units(heroes.concat(heroes).slice(0, 30)), "30 of 40 units entered");
    battle.keep("setup");
    await battle.end();
  }
  {
    const battle = new Battle("one");
    await battle.started();
    await battle.type("1\nAna\n99\n", "Actions 0 of 1");
    battle.keep("one-unit");
    await battle.end();
  }
  {
    const battle = new Battle("fourteen");
    await battle.started();
    await battle.type("14\n" + units(heroes.slice(0, 14)), "Actions 0 of 14");
    await battle.type("Yes\n", "Actions 1 of 14");
    battle.keep("fourteen-units");
    await battle.signal("SIGINT");
    assert.ok(read(battle.page).includes("Stopped: interrupted"), read(battle.page));
    battle.keep("stopped");
  }
  {
    const battle = new Battle("holders");
    await battle.started();
    await battle.type("24\n" + units(heroes), "Actions 0 of 24");
    await battle.type("No\nNo\n".repeat(23), "Actions 23 of 24");
    battle.keep("twenty-three-holders");
    await battle.end();
  }
  {
    const battle = new Battle("story");
    const long = ["Aldric-the-Unyielding-Shield-of-the-Northern-Marches", "Mirelle-Who-Walks",
      "Grub", "Ogre-of-the-Seven-Bridges-and-the-Long-Winter-Road"];
    await battle.started();
    await battle.type(`4\n${units(long)}`, "Actions 0 of 4");
    await battle.type(
      "Yes\n:rename Grub Grubnak-Breaker-of-Shields-and-Eater-of-Unlucky-Bards\n" +
        ":set Mirelle-Who-Walks 3\n:add Ysolde-the-Twice-Crowned-Queen-of-the-Ashen-Vale 96\n" +
        ":remove Ogre-of-the-Seven-Bridges-and-the-Long-Winter-Road\n",
      " left</li>",
    );
    battle.keep("long-happenings");
    await battle.end();
  }
  {
    const battle = new Battle("readme");
    await battle.started();
    await battle.type(
      "8\nAldric\n97\nMirelle\n95\nGrub\n96\nOgre\n90\nSable\n93\nThorn\n91\nWren\n94\n" +
        "Kestrel\n92\nYes\nNo\nNo\nYes\n:remove Ogre\n:add Ysolde 96\n",
      "Ysolde</span> joined",
    );
    battle.keep("battle");
    await battle.end();
  }
  {
    const battle = new Battle("concluded");
    await battle.started();
    await battle.type("2\nAna\n99\nBo\n98\nYes\nYes\nYes\n", "Battle concluded");
    await battle.end();
    assert.equal(battle.exited.code, 0, battle.err);
    battle.keep("concluded");
  }
}

const sizes = [
  { name: "tv", width: 1920, height: 1080 },
  { name: "laptop", width: 1280, height: 720 },
  { name: "phone", width: 390, height: 844 },
  { name: "phone-landscape", width: 844, height: 390 },
];

let browser;
let tab;

// Runs `look` on the page at `file` once it has loaded. The page reloads itself every second:
// a look cut short by a reload is made again on the reloaded page, and a load that the page's
// own reload aborted (net::ERR_ABORTED, seen on a loaded machine) is made again.
async function onPage(file, look) {
  let load = true;
  for (let tries = 0; ; ++tries) {
    try {
      if (load || !tab.url().startsWith("file:")) {
        load = false;
        await tab.goto(`file://${file}`, { waitUntil: "load" });
      }
      await tab.waitForFunction(() => document.readyState === "complete");
      return await look();
    } catch (error) {
      const words = String(error);
      if (tries >= 20 || !/context|navigat|detached|Target closed|ERR_ABORTED/i.test(words)) {
        throw error;
      }
      load = /ERR_ABORTED/.test(words);
    }
  }
}

// What the page shows of its lists, as measured by the browser.
function measure() {
  const inside = (inner, outer) =>
    inner.top >= outer.top - 1 && inner.bottom <= outer.bottom + 1 &&
    inner.left >= outer.left - 1 && inner.right <= outer.right + 1;
  const page = document.scrollingElement;
  const lists = [];
  for (const list of document.querySelectorAll("[data-fit]")) {
    const panel = list.closest(".panel").getBoundingClientRect();
    const box = list.getBoundingClientRect();
    const items = [...list.children];
    const shown = items.filter((item) => !item.hidden);
    const more = document.getElementById(`${list.id}-more`);
    const moreBox = more.getBoundingClientRect();
    lists.push({
      id: list.id,
      items: items.length,
      shown: shown.length,
      cut: shown
        .filter((item) => {
          const at = item.getBoundingClientRect();
          return !inside(at, panel) || !inside(at, box) ||
            at.bottom + window.scrollY > page.scrollHeight + 1;
        })
        .map((item) => item.textContent),
      leftOut: Number(list.dataset.more || 0),
      more: more.hidden ? null : more.textContent,
      moreVisible: !more.hidden && moreBox.height > 0 && inside(moreBox, panel) &&
        getComputedStyle(more).visibility === "visible",
      panelBottom: panel.bottom + window.scrollY,
    });
  }
  return {
    lists,
    scrolls: page.scrollHeight > window.innerHeight + 1 &&
      getComputedStyle(document.body).overflowY !== "hidden",
    height: window.innerHeight,
  };
}

describe("the page of --view", () => {
  before(async () => {
    await makeStates();
    browser = await launch();
    tab = await browser.newPage();
  });
  after(async () => {
    await browser?.close();
  });

  test("every list fits its panel, and what is hidden is counted in +N more", async () => {
    for (const state of states) {
      for (const size of sizes) {
        await tab.setViewport({ width: size.width, height: size.height, deviceScaleFactor: 1 });
        const seen = await onPage(state.file, () => tab.evaluate(measure));
        const where = `${state.name} at ${size.width}×${size.height}`;
        assert.ok(seen.lists.length > 0, `${where}: no list`);
        for (const list of seen.lists) {
          assert.deepEqual(list.cut, [], `${where}: #${list.id} cuts these items`);
          const hidden = list.items - list.shown + list.leftOut;
          if (hidden > 0) {
            assert.equal(list.more, `+${hidden} more`, `${where}: #${list.id}`);
            assert.ok(list.moreVisible, `${where}: #${list.id}'s "${list.more}" is not visible`);
          } else {
            assert.equal(list.more, null, `${where}: #${list.id} says more with none hidden`);
          }
          // A panel below the screen's edge is reached by scrolling the page.
          assert.ok(
            list.panelBottom <= seen.height + 1 || seen.scrolls,
            `${where}: #${list.id}'s panel ends below the screen, which does not scroll`,
          );
        }
        if (size.width === 1920 || size.width === 390) {
          await tab.screenshot({
            path: path.join(work, `${state.name}-${size.width}x${size.height}.png`),
            fullPage: size.width === 390,
          });
        }
      }
    }
  });

  test("the lists show what the tracker listed, in full where there is room", async () => {
    const count = async (name, id) => {
      await tab.setViewport({ width: 1920, height: 1080, deviceScaleFactor: 1 });
      const file = states.find((state) => state.name === name).file;
      return onPage(file, () =>
        tab.evaluate((id) => {
          const list = document.getElementById(id);
          return { shown: [...list.children].filter((item) => !item.hidden).length,
            items: list.children.length, more: Number(list.dataset.more || 0) };
        }, id),
      );
    };
    // Fourteen units: ten listed, four more counted.
    const next = await count("fourteen-units", "next");
    assert.deepEqual([next.items, next.more], [10, 4]);
    // Twenty-three holders: twenty listed, three more counted, several rows shown at a TV.
    const holders = await count("twenty-three-holders", "holders");
    assert.deepEqual([holders.items, holders.more], [20, 3]);
    assert.ok(holders.shown >= 8, `only ${holders.shown} holders shown at 1920×1080`);
    const story = await count("long-happenings", "story");
    assert.ok(story.items >= 5 && story.shown >= 4, JSON.stringify(story));
  });

  test("axe-core finds no violation, light or dark", async () => {
    for (const state of states) {
      for (const size of sizes) {
        for (const scheme of ["light", "dark"]) {
          await tab.setViewport({ width: size.width, height: size.height, deviceScaleFactor: 1 });
          await tab.emulateMediaFeatures([{ name: "prefers-color-scheme", value: scheme }]);
          const violations = await onPage(state.live, async () => {
            await tab.evaluate(axeSource);
            return tab.evaluate(async () => {
              const found = await window.axe.run(document, {
                // The page reloads itself: a page opened from a file cannot read the file again,
                // and the manual page (the part on --view, "How it refreshes") says why it must.
                rules: { "meta-refresh": { enabled: false } },
              });
              return found.violations.map((violation) => ({
                id: violation.id,
                nodes: violation.nodes.map((node) => node.failureSummary + " " + node.html),
              }));
            });
          });
          assert.deepEqual(violations, [], `${state.name} at ${size.name}, ${scheme}`);
        }
      }
    }
    await tab.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "light" }]);
  });

  test("text grows with browser zoom and is large on a TV", async () => {
    const file = states.find((state) => state.name === "fourteen-units").file;
    // Rendered pixels of the names in the list, the panel headings and the footer.
    const sizesAt = async (width, height, scale) => {
      await tab.setViewport({ width, height, deviceScaleFactor: scale });
      return onPage(file, () =>
        tab.evaluate((scale) => {
          const px = (selector) =>
            parseFloat(getComputedStyle(document.querySelector(selector)).fontSize) * scale;
          return { item: px("#next li"), heading: px("#next-panel h2"), footer: px("footer") };
        }, scale),
      );
    };
    const plain = await sizesAt(1920, 1080, 1);
    // The same screen at 200% zoom: half the CSS pixels, each drawn twice as large.
    const zoomed = await sizesAt(960, 540, 2);
    for (const part of ["item", "heading", "footer"]) {
      assert.ok(zoomed[part] >= 1.5 * plain[part],
        `${part}: ${plain[part]} px grew only to ${zoomed[part]} px at 200%`);
    }
    assert.ok(plain.heading >= 28, `panel headings are ${plain.heading} px at 1920×1080`);
    assert.ok(plain.item >= 30, `list items are ${plain.item} px at 1920×1080`);
  });

  test("the title, headings and landmarks say where the battle stands", async () => {
    await tab.setViewport({ width: 1280, height: 720, deviceScaleFactor: 1 });
    const expected = {
      "setup": { title: "Setting up — atb-tracker", heading: null },
      "one-unit": { title: "Turn 1 · Ana — atb-tracker", heading: "Ana" },
      // The unit asked when the tracker was stopped, as the page showed it before.
      "stopped": { title: "Stopped: interrupted · Turn 1 · @ — atb-tracker", heading: "@" },
      "concluded": { title: "Battle concluded · Turn 2 — atb-tracker", heading: "Nobody" },
    };
    const running = read(states.find((state) => state.name === "fourteen-units").file);
    const asked = /<h2 id="now-name" class="name">([^<]*)</.exec(running)[1];
    for (const [name, want] of Object.entries(expected)) {
      want.title = want.title.replace("@", asked);
      want.heading = want.heading?.replace("@", asked) ?? null;
      const file = states.find((state) => state.name === name).file;
      const seen = await onPage(file, () =>
        tab.evaluate(() => ({
          title: document.title,
          mains: document.querySelectorAll("main").length,
          h1: document.querySelector("h1")?.textContent,
          heading: document.querySelector("h2#now-name")?.textContent ?? null,
          age: document.getElementById("age").textContent,
        })),
      );
      assert.equal(seen.title, want.title, name);
      assert.equal(seen.mains, 1, `${name}: one <main>`);
      assert.ok(seen.h1, `${name}: an h1`);
      assert.equal(seen.heading, want.heading, name);
      assert.match(seen.age, /^\d+ (s|min|h) ago$/, `${name}: the page's age`);
    }
  });
});
