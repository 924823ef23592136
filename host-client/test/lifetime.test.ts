// Helpers never outlive their host: a host that returns, exits or is killed leaves no helper behind.

import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import {
  CLIENT_MODULE,
  desktopEnv,
  eventually,
  formDesktop,
  FORM_PID,
  FORM_WINDOW,
  isGone,
  PROGRAM,
  tempDir,
} from "./support.js";

/**
 * A host that opens a session, takes a snapshot, prints the helper's pid and then ends its own way:
 * "return" falls off its end with the session open; "exit" calls process.exit with a request in
 * flight to a slow target; "killed" waits to be killed.
 */
const HOST = `
import { openSession } from ${JSON.stringify(CLIENT_MODULE)};
const [how] = process.argv.slice(2);
const session = await openSession({ program: process.env.KIV_COMPUTER_USE, pid: ${FORM_PID}, window: ${FORM_WINDOW} });
await session.snapshot();
console.log(session.helperPid);
if (how === "exit") { session.snapshot().catch(() => {}); setTimeout(() => process.exit(0), 20); }
if (how === "killed") setInterval(() => {}, 1000);
`;

for (const how of ["return", "exit", "killed"]) {
  test(`a host that ${how === "killed" ? "is killed" : how + "s"} leaves no helper running`, async (t) => {
    const dir = tempDir(t);
    const host = join(dir, "host.mjs");
    writeFileSync(host, HOST);
    const env = {
      ...desktopEnv(dir, formDesktop({ call_latency_us: how === "exit" ? 5000 : 0 })),
      KIV_COMPUTER_USE: PROGRAM,
    };
    const child = spawn(process.execPath, [host, how], { env, stdio: ["ignore", "pipe", "inherit"] });
    const exited = new Promise<number | null>((resolve) => child.once("exit", resolve));
    const helperPid = await new Promise<number>((resolve, reject) => {
      child.stdout.setEncoding("utf8");
      let text = "";
      child.stdout.on("data", (chunk: string) => {
        text += chunk;
        if (text.includes("\n")) resolve(Number(text.trim()));
      });
      child.once("exit", () => reject(new Error(`host ended before it printed the helper's pid: ${text}`)));
    });
    assert.ok(helperPid > 0);
    if (how === "killed") {
      assert.ok(!isGone(helperPid));
      child.kill("SIGKILL");
    }
    let timer: NodeJS.Timeout | undefined;
    const status = await Promise.race([
      exited,
      new Promise((resolve) => (timer = setTimeout(() => resolve("still running"), 10_000))),
    ]);
    clearTimeout(timer);
    assert.notEqual(status, "still running", "the open session kept its host alive");
    assert.ok(await eventually(() => isGone(helperPid), 10_000), `helper ${helperPid} outlived its host`);
  });
}
