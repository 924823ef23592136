// The shell driven through piped input, on the stand-in's built-in sample desktop.

import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { chmodSync, cpSync, mkdirSync, readdirSync, readFileSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import {
  desktopEnv,
  eventually,
  formDesktop,
  FORM_PID,
  FORM_WINDOW,
  isGone,
  PACKAGE_DIR,
  PROGRAM,
  sampleEnv,
  SHELL,
  tempDir,
} from "./support.js";

function runShell(args: string[], input: string) {
  const result = spawnSync(process.execPath, [SHELL, ...args], {
    input,
    encoding: "utf8",
    env: { ...sampleEnv(), KIV_COMPUTER_USE: PROGRAM },
    timeout: 30_000,
  });
  return { status: result.status, stdout: result.stdout, stderr: result.stderr };
}

test("piped commands drive the sample desktop without a handle being typed", (t) => {
  const picture = join(tempDir(t), "notes.svg");
  const script = [
    "snap",
    "find AXButton name=/^(save|share)$/i",
    "find in=5 settable",
    "find size=3",
    "press 19",
    "press 19",
    "inspect 18",
    "set 14 value Shopping list",
    "inspect 14",
    "set 7 selected",
    "press 3",
    "idle",
    `svg ${picture}`,
    'raw {"op":"human_input","request":"by-hand"}',
    "frobnicate",
    "quit",
    "snap",
  ].join("\n");
  const { status, stdout, stderr } = runShell(["--sample"], script + "\n");
  assert.equal(stderr, "");
  // The commands that fail (a second press, an empty selected text, a disabled button, an unknown
  // command) make piped input end with status 1.
  assert.equal(status, 1, stdout);
  const expected = [
    /^\[0\] AXWindow "Groceries"$/m,
    /^ {4}\[2\] AXButton "New Note" {2}press$/m,
    /^ {4}\[3\] AXButton "Delete" {2}\(disabled\)$/m,
    /^ {6}\[7\] AXTextField "Search" = "" {2}set value\|selected$/m,
    /^ {8}\[19\] AXButton "Save" {2}press$/m,
    /^20 elements; pid 4242, window 77$/m,
    /^\[4\] AXButton "Share"\n\[19\] AXButton "Save" {2}press\n2 of 20 elements$/m,
    /^\[7\] AXTextField "Search"[^\n]*\n\[14\] AXTextField "Title"[^\n]*\n\[15\] AXTextArea [^\n]*\n3 of 20 elements$/m,
    /^usage: find /m,
    /^\[19\] AXButton "Save": dispatched$/m,
    /^error: computer_observation_stale: /m,
    /^each observation allows one action: type inspect 19 to observe \[19\] again \(or snap\)$/m,
    /^\[18\] AXStaticText = "Saved"$/m,
    /^\[14\] AXTextField "Title": AXValue dispatched$/m,
    /^\[14\] AXTextField "Title" = "Shopping list" {2}set value\|selected$/m,
    /^ {2}handle {3}[0-9a-f-]{36}$/m,
    /^error: client_invalid_input: perform: AXSelectedText cannot be set to the empty text$/m,
    /^error: computer_capability_missing: /m,
    /^last input: \d{4}-\d\d-\d\dT/m,
    /^wrote .*notes\.svg: 20 elements$/m, // the stand-in's window is on no screen: nothing is captured
    /^\{"ok":true,"request":"by-hand","result":\{"last_input_ms":[0-9.]+\}\}$/m,
    /^unknown command "frobnicate"; type help$/m,
  ];
  let from = 0;
  for (const pattern of expected) {
    const match = pattern.exec(stdout.slice(from));
    assert.ok(match, `${pattern} after offset ${from} in:\n${stdout}`);
    from += match.index + match[0].length;
  }
  assert.doesNotMatch(stdout.slice(from), /AXWindow/, "nothing runs after quit");
  assert.doesNotMatch(stdout, /\u001b\[/, "no colours on a pipe");
  assert.match(readFileSync(picture, "utf8"), /^<\?xml[^]*\[19\] AXButton &quot;Save&quot;[^]*<\/svg>\n$/);
});

test("a raw line that the helper refuses ends the session, and reopen starts a new one", () => {
  const script = ['raw {"op":"snapshot","request":"r1","extra":1}', "snap", "reopen", "snap"].join("\n");
  const { status, stdout } = runShell(["--sample"], script + "\n");
  assert.equal(status, 1);
  assert.match(
    stdout,
    /^error: client_helper_refused: the helper ended the conversation without answering request r1 \(raw\)/m,
  );
  assert.match(stdout, /^error: client_session_closed: snapshot: nothing was sent; /m);
  assert.match(stdout, /^helper \d+ started; /m);
  assert.match(stdout, /^20 elements; pid 4242, window 77$/m);
});

test("the shell's command line: usage errors exit with status 2, a clean run with 0", () => {
  for (const args of [[], ["--pid", "12"], ["--pid", "x", "--window", "1"], ["--sample", "--pid", "1"], ["--colour"]]) {
    const { status, stderr } = runShell(args, "");
    assert.equal(status, 2, args.join(" "));
    assert.match(stderr, /^kiv-shell: .*\nusage: kiv-shell /, args.join(" "));
  }
  const missing = runShell(["--sample", "--program", "/nonexistent/kiv-computer-use"], "snap\n");
  assert.equal(missing.status, 1);
  assert.match(missing.stdout, /^error: client_program_not_found: .* is not an executable file$/m);
  const ok = runShell(["--pid", "4242", "--window", "77"], "idle\n");
  assert.equal(ok.status, 0, ok.stdout);
  assert.match(ok.stdout, /^last input: /);
});

test("from a checkout, the shell finds the run command's build beside its own folder, not the current one's", (t) => {
  const dir = tempDir(t);
  // A checkout whose dev build holds the program, and a copy of this package in its host-client/.
  const checkout = join(dir, "kiv");
  mkdirSync(join(checkout, "kiv-computer-use", "src", "main"), { recursive: true });
  writeFileSync(join(checkout, "CMakePresets.json"), "{}");
  const built = join(checkout, "build", "dev", "kiv-computer-use", "src", "main");
  mkdirSync(built, { recursive: true });
  symlinkSync(PROGRAM, join(built, process.platform === "darwin" ? "kiv-computer-use_macsim" : "kiv-computer-use"));
  const copyPackage = (to: string) => {
    mkdirSync(to, { recursive: true });
    cpSync(join(PACKAGE_DIR, "dist"), join(to, "dist"), { recursive: true });
    cpSync(join(PACKAGE_DIR, "package.json"), join(to, "package.json"));
    return join(to, "dist", "shell", "cli.js");
  };
  const inCheckout = copyPackage(join(checkout, "host-client"));
  const elsewhere = copyPackage(join(dir, "elsewhere", "host-client"));
  // No program given, none in the environment or on the PATH.
  const env: NodeJS.ProcessEnv = { ...sampleEnv(), PATH: "/nonexistent" };
  delete env["KIV_COMPUTER_USE"];
  const run = (shell: string) =>
    spawnSync(process.execPath, [shell, "--sample"], {
      input: "snap\n",
      encoding: "utf8",
      env,
      cwd: checkout,
      timeout: 30_000,
    });

  const found = run(inCheckout);
  assert.equal(found.status, 0, found.stdout + found.stderr);
  assert.match(found.stdout, /^20 elements; pid 4242, window 77$/m);
  const notFound = run(elsewhere);
  assert.equal(notFound.status, 1);
  assert.ok(
    notFound.stdout.includes(
      "error: client_program_not_found: kiv-computer-use was not found on the PATH; to provide it, " +
        "give its path (--program), set KIV_COMPUTER_USE to its path or install it on the PATH\n",
    ),
    notFound.stdout,
  );
});

/** Starts the shell on a slow form desktop with piped input; gives the child and its output. */
function startShell(t: { after(fn: () => void): void }) {
  const env = { ...desktopEnv(tempDir(t), formDesktop({ call_latency_us: 20_000 })), KIV_COMPUTER_USE: PROGRAM };
  const child = spawn(process.execPath, [SHELL, "--pid", String(FORM_PID), "--window", String(FORM_WINDOW)], {
    env,
    stdio: ["pipe", "pipe", "pipe"],
  });
  t.after(() => child.kill("SIGKILL"));
  let stderr = "";
  child.stderr.setEncoding("utf8").on("data", (chunk: string) => (stderr += chunk));
  const exited = new Promise<number | null>((resolve) => child.once("exit", (status) => resolve(status)));
  return { child, exited, stderr: () => stderr };
}

/** The pid of the shell's helper, from /proc: the one child of the shell. */
function helperOf(shellPid: number): number | null {
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      if (Number(fields[1]) === shellPid) return Number(entry);
    } catch {
      // gone meanwhile
    }
  }
  return null;
}

test(
  "Ctrl-C during a command ends the shell with status 130, its helper killed and nothing on standard error",
  { skip: process.platform !== "linux" && "reads /proc" },
  async (t) => {
    const { child, exited, stderr } = startShell(t);
    let helper: number | null = null;
    assert.ok(await eventually(() => (helper = helperOf(child.pid!)) !== null), "the shell started a helper");
    // A first snapshot of the slow desktop takes about a second: interrupted in the middle.
    child.stdin.write("snap\n");
    await new Promise((resolve) => setTimeout(resolve, 200));
    child.kill("SIGINT");
    assert.equal(await exited, 130);
    assert.equal(stderr(), "");
    assert.ok(await eventually(() => isGone(helper!)), "the helper was ended");
  },
);

test("a reader of the output that goes away ends the shell quietly", async (t) => {
  const { child, exited, stderr } = startShell(t);
  child.stdout.once("data", () => child.stdout.destroy());
  child.stdin.end("snap\n".repeat(200));
  assert.equal(await exited, 0);
  assert.equal(stderr(), "", "no stack trace");
});

test("--pick lists the windows, drives the one picked, and says what the lister says when there is no bus", (t) => {
  const dir = tempDir(t);
  // The stand-in under the AT-SPI build's name, and a lister of the test's own beside it.
  symlinkSync(PROGRAM, join(dir, "kiv-computer-use-atspi"));
  const lister = join(dir, "kiv-atspi-windows");
  const env: NodeJS.ProcessEnv = { ...desktopEnv(dir, formDesktop()), PATH: `${dir}:/usr/bin:/bin` };
  delete env["KIV_COMPUTER_USE"];
  const pick = (listing: string, input: string) => {
    writeFileSync(lister, `#!/bin/sh\n${listing}\n`);
    chmodSync(lister, 0o755);
    return spawnSync(process.execPath, [SHELL, "--pick"], { input, encoding: "utf8", env, timeout: 30_000 });
  };
  const two = `printf '4242\\t77\\tframe\\tGroceries\\n${FORM_PID}\\t${FORM_WINDOW}\\tdialog\\tSign \\033[31mup\\n'`;
  const picked = pick(two, "2\nsnap\n");
  assert.equal(picked.status, 0, picked.stdout + picked.stderr);
  assert.match(picked.stdout, /^ {4}1\) pid 4242, window 77: "frame" "Groceries"$/m);
  assert.match(picked.stdout, /^ {4}2\) pid 3100, window 12: "dialog" "Sign \\u001b\[31mup"$/m);
  assert.match(picked.stdout, /^\[0\] AXWindow "Sign up"$/m);

  const wrong = pick(two, "7\nsnap\n");
  assert.equal(wrong.status, 1);
  assert.match(wrong.stdout, /^error: "7" is not a number from 1 to 2$/m);
  assert.doesNotMatch(wrong.stdout, /AXWindow/);

  const one = pick(`printf '${FORM_PID}\\t${FORM_WINDOW}\\tdialog\\tSign up\\n'`, "snap\n");
  assert.equal(one.status, 0, one.stdout);
  assert.match(one.stdout, /^the only window:\n {4}1\) pid 3100/m);
  assert.match(one.stdout, /^5 elements; pid 3100, window 12$/m);

  const noBus = pick("echo 'kiv-atspi-windows: the accessibility bus does not answer' >&2; exit 1", "snap\n");
  assert.equal(noBus.status, 1);
  assert.match(
    noBus.stdout,
    /^error: \S*kiv-atspi-windows failed: kiv-atspi-windows: the accessibility bus does not answer$/m,
  );
});
