// Capturing the window: the X11 tool's refusals and failures, the client's checks of what a tool
// writes, and macOS's screencapture command line (screencapture itself exists only on a Mac; a
// stand-in of the test's own takes its place).

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { chmodSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { KivError, type Capture } from "kiv-host-client";
import { ATSPI } from "./live-desktop.js";
import { PACKAGE_DIR, tempDir } from "./support.js";

type CaptureModule = typeof import("../dist/capture.js");
const { captureWindow, findCaptureTool, screencaptureArguments } = (await import(
  join(PACKAGE_DIR, "dist", "capture.js")
)) as CaptureModule;

const TINY_PNG = Buffer.from(
  "89504e470d0a1a0a0000000d4948445200000002000000010806000000f478d4fa" +
    "0000000d49444154789c636060f8cfc0000003010100c9fe92ef0000000049454e44ae426082",
  "hex",
);
const bounds = { height: 100, width: 200, x: 10.5, y: 20 };

/** Bytes as printf writes them from octal escapes. */
function octal(bytes: Buffer): string {
  return [...bytes].map((b) => `\\${b.toString(8).padStart(3, "0")}`).join("");
}

function tool(dir: string, name: string, script: string): string {
  const path = join(dir, name);
  writeFileSync(path, `#!/bin/sh\n${script}\n`);
  chmodSync(path, 0o755);
  return path;
}

async function capturing(request: Partial<Parameters<CaptureModule["captureWindow"]>[0]>): Promise<Capture | KivError> {
  const full = {
    bounds,
    pid: 4100,
    window: 77,
    program: "/nonexistent",
    deadlineMs: 10_000,
    env: process.env,
    platform: "linux" as const,
  };
  return captureWindow({ ...full, ...request }).catch((error: unknown) => {
    assert.ok(error instanceof KivError);
    return error;
  });
}

function failed(result: Capture | KivError, words: RegExp): void {
  assert.ok(result instanceof KivError, "it failed");
  assert.deepEqual([result.code, result.op], ["client_capture_failed", "capture"]);
  assert.match(result.message, words);
}

test("the X11 tool gets the target's pid and the whole pixels of its window's bounds, and writes a PNG", async (t) => {
  const dir = tempDir(t);
  const record = join(dir, "args");
  const good = tool(dir, "good", `printf '%s\\n' "$@" > ${record}; printf '${octal(TINY_PNG)}'`);
  const captured = await capturing({ program: good });
  assert.ok(!(captured instanceof KivError));
  assert.deepEqual(
    [captured.width, captured.height, captured.bounds],
    [2, 1, { height: 100, width: 201, x: 10, y: 20 }],
  );
  assert.deepEqual(readFileSync(record, "utf8").trim().split("\n"), [
    "--pid",
    "4100",
    "--x",
    "10",
    "--y",
    "20",
    "--width",
    "201",
    "--height",
    "100",
  ]);

  failed(await capturing({ program: tool(dir, "text", "echo hello") }), /wrote no PNG/);
  failed(
    await capturing({ program: tool(dir, "says", "echo 'kiv-x11-capture: no screen' >&2; exit 1") }),
    /: kiv-x11-capture: no screen$/,
  );
  failed(
    await capturing({ program: tool(dir, "hangs", "exec sleep 30"), deadlineMs: 200 }),
    /did not finish within 200 ms/,
  );
  failed(await capturing({ bounds: { height: 0, width: 0, x: 0, y: 0 } }), /no bounds/);
  failed(await capturing({ bounds: { height: 20000, width: 10, x: 0, y: 0 } }), /larger than a capture may be/);
});

test("without a capture tool, the error says where it was looked for and the ways to provide it", (t) => {
  const dir = tempDir(t);
  const program = join(dir, "bin", "kiv-computer-use-atspi");
  const built = join(dir, "build", "kiv-x11-capture");
  assert.throws(
    () => findCaptureTool(undefined, program, "linux", [built], { PATH: join(dir, "empty") }),
    (e: unknown) =>
      e instanceof KivError &&
      e.code === "client_capture_failed" &&
      e.message ===
        `kiv-x11-capture was not found in ${join(dir, "bin")}, on the PATH or at ${built}; to provide it, ` +
          "give its path (the captureProgram option), set KIV_X11_CAPTURE to its path or install it on the PATH",
  );
});

test("on macOS, screencapture takes the window by number, without sound or shadow, into its own file", async (t) => {
  const dir = tempDir(t);
  assert.deepEqual(screencaptureArguments(77, "/tmp/x.png"), ["-x", "-o", "-l", "77", "/tmp/x.png"]);
  const record = join(dir, "args");
  const png = join(dir, "tiny.png");
  writeFileSync(png, TINY_PNG);
  const stand = tool(dir, "screencapture", `printf '%s\\n' "$@" > ${record}; for last; do :; done; cp ${png} "$last"`);
  const captured = await capturing({ program: stand, platform: "darwin", window: 4321 });
  assert.ok(!(captured instanceof KivError));
  assert.deepEqual([captured.width, captured.height], [2, 1]);
  const args = readFileSync(record, "utf8").trim().split("\n");
  assert.deepEqual(args.slice(0, 4), ["-x", "-o", "-l", "4321"]);
  assert.match(args[4]!, /kiv-capture-[^/]+\/window\.png$/);

  failed(
    await capturing({ program: tool(dir, "refuses", "exit 1"), platform: "darwin" }),
    /exited with status 1 \(it needs the Screen Recording permission\)$/,
  );
  failed(await capturing({ program: tool(dir, "nothing", "exit 0"), platform: "darwin" }), /wrote no PNG/);
});

test(
  "kiv-x11-capture refuses a bad command line and says when there is no X display",
  { skip: ATSPI === null && "the capture tool is not built here" },
  () => {
    const run = (args: string[], env: NodeJS.ProcessEnv) =>
      spawnSync(ATSPI!.capture, args, { env, encoding: "utf8", timeout: 10_000 });
    for (const args of [
      [],
      ["--x", "1", "--y", "1", "--width", "5", "--height", "5"],
      ["--pid", "7", "--x", "1", "--y", "1", "--width", "0", "--height", "5"],
      ["--pid", "7", "--x", "a", "--y", "1", "--width", "5", "--height", "5"],
    ]) {
      const refused = run(args, process.env);
      assert.equal(refused.status, 2, args.join(" "));
      assert.match(refused.stderr, /^kiv-x11-capture: .*\nusage: kiv-x11-capture /);
    }
    const env = { ...process.env };
    delete env["DISPLAY"];
    const noDisplay = run(["--pid", "7", "--x", "0", "--y", "0", "--width", "5", "--height", "5"], env);
    assert.deepEqual([noDisplay.status, noDisplay.stdout], [1, ""]);
    assert.equal(noDisplay.stderr, "kiv-x11-capture: cannot open the X display (DISPLAY is not set)\n");
  },
);
