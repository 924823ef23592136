// The agent of the README, taken from it as it stands and run as a host would run it: on the
// stand-in's sample desktop, and over AT-SPI on a live zenity dialog.

import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdirSync, readFileSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { ATSPI, LiveDesktop, liveSkip } from "./live-desktop.js";
import { PACKAGE_DIR, PROGRAM, sampleEnv, tempDir } from "./support.js";

/** A host project holding the README's agent.mjs, with this package installed in it. */
function hostProject(t: { after(fn: () => void): void }): string {
  const readme = readFileSync(join(PACKAGE_DIR, "README.md"), "utf8");
  const block = /```js\n(\/\/ agent\.mjs:[^]*?)```/.exec(readme);
  assert.ok(block, "the README holds agent.mjs");
  const dir = tempDir(t);
  writeFileSync(join(dir, "agent.mjs"), block[1]!);
  mkdirSync(join(dir, "node_modules"));
  symlinkSync(PACKAGE_DIR, join(dir, "node_modules", "kiv-host-client"));
  return dir;
}

function runAgent(
  dir: string,
  args: string[],
  env: NodeJS.ProcessEnv,
): Promise<{ status: number | null; out: string }> {
  return new Promise((resolve) => {
    const child = spawn(process.execPath, ["agent.mjs", ...args], { cwd: dir, env, stdio: ["ignore", "pipe", "pipe"] });
    let out = "";
    child.stdout.setEncoding("utf8").on("data", (chunk: string) => (out += chunk));
    child.stderr.setEncoding("utf8").on("data", (chunk: string) => (out += chunk));
    const timer = setTimeout(() => child.kill("SIGKILL"), 60_000);
    child.once("exit", (status) => {
      clearTimeout(timer);
      resolve({ status, out });
    });
  });
}

test("the README's agent on the stand-in's sample desktop: set, settle, picture, press Save", async (t) => {
  const dir = hostProject(t);
  // Under Xvfb where there is one, so that the capture has a screen to read: the stand-in's window is
  // on none, and the capture says so (the picture is written without it).
  const desktop = liveSkip() === false ? await LiveDesktop.start(t) : null;
  const env: NodeJS.ProcessEnv = { ...sampleEnv(), ...(desktop?.env ?? {}), KIV_COMPUTER_USE: PROGRAM };
  delete env["MACSIM_DESKTOP"];
  const { status, out } = await runAgent(dir, ["4242", "77"], env);
  assert.equal(status, 0, out);
  assert.match(out, /^set dispatched: the value reads "Ada Lovelace", confirmed: true$/m);
  assert.match(out, /^pressed "Save": AXStaticText "Saved": value changed$/m);
  const svg = readFileSync(join(dir, "window.svg"), "utf8");
  assert.match(svg, /\[19\] AXButton &quot;Save&quot;/);
  if (desktop !== null) {
    assert.match(out, /^no capture: capture: .*kiv-x11-capture: process 4242 has no window shown on the X display/m);
    assert.match(out, /^window\.svg: 20 elements$/m);
    assert.doesNotMatch(svg, /<image class="capture"/);
  }
});

test(
  "the README's agent over AT-SPI on a zenity dialog: set, settle, picture, press OK",
  { skip: liveSkip() },
  async (t) => {
    const dir = hostProject(t);
    const desktop = await LiveDesktop.start(t);
    const { zenity, window } = await desktop.askDialog();
    const env = { ...desktop.env, KIV_COMPUTER_USE: ATSPI!.program, KIV_X11_CAPTURE: ATSPI!.capture };
    const { status, out } = await runAgent(dir, [String(zenity.pid), String(window), "OK"], env);
    assert.equal(status, 0, out);
    assert.match(out, /^set dispatched: the value reads "Ada Lovelace", confirmed: true$/m);
    assert.match(out, /^window\.svg: \d+ elements, the window beneath$/m);
    assert.match(out, /^pressed "OK": the window closed$/m);
    assert.equal(await zenity.exited, 0);
    assert.equal(zenity.output(), "Ada Lovelace\n");
    assert.match(
      readFileSync(join(dir, "window.svg"), "utf8"),
      /<image class="capture" [^>]*href="data:image\/png;base64,/,
    );
  },
);
