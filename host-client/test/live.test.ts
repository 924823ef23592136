// The host's loop on real applications over AT-SPI, each test on a private desktop (Xvfb, a session
// bus, the accessibility bus): zenity's dialog is found, set with confirmation, settled, captured
// and pictured, its "OK" mark over the button's pixels, then pressed; gtk3-demo's main window is
// captured and pictured; a capture of bounds beyond the target's window keeps only that window.

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { delimiter, dirname, join } from "node:path";
import { after, before, test } from "node:test";
import { find, openSession, renderSnapshotSvg, type Session } from "kiv-host-client";
import { Browser, decodePng, findChromium } from "./browser.js";
import { ATSPI, LiveDesktop, liveSkip } from "./live-desktop.js";
import { brightness, checkLayout, render, ring, type Rect } from "./picture.js";
import { SHELL } from "./support.js";

const chromium = findChromium();
const skip =
  liveSkip() || (chromium === null ? "chromium not found: set KIV_CHROMIUM or put chromium on the PATH" : false);
let browser: Browser | undefined;
before(() => {
  if (skip === false) browser = Browser.launch(chromium!);
});
after(() => browser?.close());

async function sessionOn(t: { after(fn: () => void): void }, desktop: LiveDesktop, pid: number, window: number) {
  const session: Session = await openSession({
    program: ATSPI!.program,
    captureProgram: ATSPI!.capture,
    pid,
    window,
    env: desktop.env,
    deadlineMs: 30_000,
  });
  t.after(() => session.kill());
  return session;
}

test(
  "zenity: set with confirmation, settle, capture beneath the marks with OK over its pixels, press",
  { skip },
  async (t) => {
    const desktop = await LiveDesktop.start(t);
    const { zenity, window } = await desktop.askDialog();
    const session = await sessionOn(t, desktop, zenity.pid, window);
    assert.equal(session.backend, "atspi");
    const snapshot = await session.snapshot();
    const field = find(snapshot, { role: "AXTextField", settable: "AXValue" });
    assert.ok(field, "the text field");
    const set = await session.setString(field.handle, "AXValue", "Ada Lovelace", { confirm: true });
    assert.deepEqual([set.outcome, set.value, set.confirmed], ["dispatched", "Ada Lovelace", true]);

    const settled = await session.settle({ quietMs: 200, timeoutMs: 20_000 });
    const ok = find(settled, { role: "AXButton", name: "OK", pressable: true });
    assert.ok(ok, "the OK button");
    const capture = await session.capture({ snapshot: settled });
    assert.deepEqual(capture.bounds, settled.windowBounds);
    assert.deepEqual([capture.width, capture.height], [settled.windowBounds.width, settled.windowBounds.height]);

    const { rendered, bare } = await render(t, browser!, renderSnapshotSvg(settled, { capture }));
    checkLayout(rendered);
    // In the capture as the picture lays it, the OK mark's box lies over the button: its edge is the
    // button's border, darker than the dialog around it, and the label "OK" is dark inside it.
    const box: Rect = rendered.elements.find((e) => e.box.x === ok.bounds.x && e.box.y === ok.bounds.y)!.box;
    const vb = rendered.viewBox;
    const contrast = (b: Rect) => brightness(bare, vb, ring(b, 3)) - brightness(bare, vb, ring(b, 0));
    assert.ok(contrast(box) > 15, `the button's border is not on the box's edge (contrast ${contrast(box)})`);
    const shifted = { ...box, x: box.x + 4, y: box.y + 4 };
    assert.ok(contrast(shifted) < contrast(box) / 2, "a box 4 pixels off does not match as well");
    const centre: [number, number][] = [];
    for (let y = box.y + 8; y < box.y + box.height - 8; y++)
      for (let x = box.x + 20; x < box.x + box.width - 20; x++) centre.push([x, y]);
    assert.ok(Math.min(...centre.map((p) => brightness(bare, vb, [p]))) < 120, "the label is drawn inside the box");

    const pressed = await session.press(ok.handle, { confirm: true });
    assert.deepEqual([pressed.outcome, pressed.after], ["dispatched", null], "the dialog closed");
    assert.equal(await zenity.exited, 0);
    assert.equal(zenity.output(), "Ada Lovelace\n");
  },
);

test(
  "gtk3-demo: its main window captured, of its size and not blank, and pictured with every label in it",
  { skip },
  async (t) => {
    const desktop = await LiveDesktop.start(t);
    const demo = desktop.launch(["gtk3-demo"]);
    const session = await sessionOn(t, desktop, demo.pid, await desktop.windowOf(demo.pid, "Application Class"));
    const snapshot = await session.settle({ quietMs: 300, timeoutMs: 30_000 });
    assert.ok(snapshot.nodes.length > 50, `${snapshot.nodes.length} elements`);
    const capture = await session.capture();
    assert.deepEqual([capture.width, capture.height], [snapshot.windowBounds.width, snapshot.windowBounds.height]);
    const image = decodePng(capture.png);
    const colours = new Set<string>();
    for (let y = 0; y < image.height; y += 7)
      for (let x = 0; x < image.width; x += 7) colours.add(image.pixel(x, y).join());
    assert.ok(colours.size > 20, `only ${colours.size} colours: the capture is blank`);
    const { rendered } = await render(t, browser!, renderSnapshotSvg(snapshot, { capture }));
    checkLayout(rendered);
  },
);

test(
  "a capture keeps only the target's own window: bounds beyond it, or over another application's, are clipped",
  { skip },
  async (t) => {
    const desktop = await LiveDesktop.start(t);
    // gtk3-demo's main window first, at the screen's top-left corner; zenity's dialog over it.
    const demo = desktop.launch(["gtk3-demo"]);
    await desktop.windowOf(demo.pid, "Application Class");
    const { zenity, window } = await desktop.askDialog();
    const session = await sessionOn(t, desktop, zenity.pid, window);
    const snapshot = await session.settle({ quietMs: 200, timeoutMs: 20_000 });
    const own = snapshot.windowBounds;
    const inside = (x: number, y: number) =>
      x >= own.x && x < own.x + own.width && y >= own.y && y < own.y + own.height;

    // The target reports the whole screen as its window.
    const screen = { height: 1024, width: 1280, x: 0, y: 0 };
    const capture = await session.capture({ snapshot: { ...snapshot, windowBounds: screen } });
    const image = decodePng(capture.png);
    assert.deepEqual([image.width, image.height], [1280, 1024]);
    let opaque = 0;
    for (let y = 0; y < image.height; y += 4) {
      for (let x = 0; x < image.width; x += 4) {
        if (image.alpha(x, y) === 0) continue;
        opaque++;
        assert.ok(inside(x, y), `the pixel at ${x}, ${y} lies outside zenity's window, yet it is in the picture`);
      }
    }
    assert.ok(opaque > ((own.width - 8) * (own.height - 8)) / 16, `only ${opaque} pixels of zenity's window`);
    assert.equal(image.alpha(100, 100), 0, "gtk3-demo's window is not in the picture");

    // Bounds wholly over gtk3-demo's window give no picture; nor does a process without a window.
    await assert.rejects(
      session.capture({ snapshot: { ...snapshot, windowBounds: { height: 200, width: 200, x: 10, y: 10 } } }),
      (e: unknown) => e instanceof Error && /the area lies outside the windows of process \d+$/.test(e.message),
    );
    const windowless = spawnSync(
      ATSPI!.capture,
      ["--pid", String(process.pid), "--x", "0", "--y", "0", "--width", "100", "--height", "100"],
      { env: desktop.env, encoding: "utf8", timeout: 10_000 },
    );
    assert.equal(windowless.status, 1);
    assert.match(windowless.stderr, new RegExp(`^kiv-x11-capture: process ${process.pid} has no window shown on`));
  },
);

test(
  "the shell's --pick lists the live windows, drives the one picked, and its svg has the window beneath",
  { skip },
  async (t) => {
    const desktop = await LiveDesktop.start(t);
    const { zenity } = await desktop.askDialog();
    const picture = join(desktop.dir, "ask.svg");
    // The program, the lister and the capture tool from the PATH, as installed.
    const path = [ATSPI!.program, ATSPI!.lister, ATSPI!.capture].map((file) => dirname(file)).join(delimiter);
    const env: NodeJS.ProcessEnv = { ...desktop.env, PATH: `${path}${delimiter}${desktop.env["PATH"] ?? ""}` };
    delete env["KIV_COMPUTER_USE"];
    delete env["KIV_X11_CAPTURE"];
    const shell = spawnSync(process.execPath, [SHELL, "--pick"], {
      input: `find AXButton OK\nsvg ${picture}\n`,
      encoding: "utf8",
      env,
      timeout: 60_000,
    });
    assert.equal(shell.status, 0, shell.stdout + shell.stderr);
    assert.match(
      shell.stdout,
      new RegExp(`^the only window:\\n +1\\) pid ${zenity.pid}, window \\d+: "dialog" "Ask"$`, "m"),
    );
    assert.match(shell.stdout, /^\[\d+\] AXButton "OK" {2}press\n1 of \d+ elements$/m);
    assert.match(shell.stdout, /^wrote .*ask\.svg: \d+ elements, the window \(\d+ x \d+ pixels\) beneath$/m);
    assert.match(readFileSync(picture, "utf8"), /<image class="capture" /);
  },
);
