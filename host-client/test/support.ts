// What the tests share: the program under test, desktop files for the stand-in, and process checks.

import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import {
  KivError,
  openSession,
  type HelperExit,
  type KivErrorCode,
  type Session,
  type SessionOptions,
} from "kiv-host-client";

/** The built program; the test command sets KIV_COMPUTER_USE to it. */
export const PROGRAM = (() => {
  const path = process.env["KIV_COMPUTER_USE"];
  if (path === undefined || path === "") {
    throw new Error("set KIV_COMPUTER_USE to the built kiv-computer-use (the test command does)");
  }
  return path;
})();

/** The package's folder, and its built shell. */
export const PACKAGE_DIR = fileURLToPath(new URL("../../", import.meta.url));
export const SHELL = join(PACKAGE_DIR, "dist", "shell", "cli.js");
export const CLIENT_MODULE = join(PACKAGE_DIR, "dist", "index.js");

export function tempDir(t: { after(fn: () => void): void }): string {
  const dir = mkdtempSync(join(tmpdir(), "kiv-host-client-"));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  return dir;
}

/** A desktop file in `dir` for the stand-in; gives the environment that serves it. */
export function desktopEnv(dir: string, desktop: object, name = "desktop.json"): NodeJS.ProcessEnv {
  const file = join(dir, name);
  writeFileSync(file, JSON.stringify(desktop));
  return { ...process.env, MACSIM_DESKTOP: file };
}

/** The environment in which the stand-in serves its built-in sample desktop. */
export function sampleEnv(): NodeJS.ProcessEnv {
  const env = { ...process.env };
  delete env["MACSIM_DESKTOP"];
  delete env["MACSIM_REPORT"];
  return env;
}

export const FORM_PID = 3100;
export const FORM_WINDOW = 12;

const at = (x: number, y: number, w: number, h: number) => ({
  AXPosition: { point: [x, y] },
  AXSize: { size: [w, h] },
  AXEnabled: true,
});

/**
 * A small form: a "Send" button that sets the status text, an "Email" field whose value and selected
 * text can be set, a disabled "Delete" button and a status text.
 */
export function formDesktop(extra: { call_latency_us?: number } = {}): object {
  const win = { window: FORM_WINDOW };
  return {
    ...extra,
    applications: [
      {
        pid: FORM_PID,
        windows: [
          {
            id: "form-window",
            ...win,
            attributes: { AXRole: "AXWindow", AXTitle: "Sign up", ...at(0, 0, 400, 200) },
            actions: ["AXRaise"],
            children: [
              {
                id: "email",
                ...win,
                attributes: {
                  AXRole: "AXTextField",
                  AXTitle: "Email",
                  AXValue: "",
                  AXSelectedText: "",
                  ...at(20, 20, 200, 24),
                },
                settable: ["AXValue", "AXSelectedText"],
              },
              {
                id: "send",
                ...win,
                attributes: { AXRole: "AXButton", AXTitle: "Send", ...at(20, 60, 80, 28) },
                actions: ["AXPress"],
                on_press: [{ target: "status", attributes: { AXValue: "Sent" } }],
              },
              {
                id: "delete",
                ...win,
                attributes: { AXRole: "AXButton", AXTitle: "Delete", ...at(120, 60, 80, 28), AXEnabled: false },
                actions: ["AXPress"],
              },
              {
                id: "status",
                ...win,
                attributes: { AXRole: "AXStaticText", AXValue: "Draft", ...at(20, 120, 200, 20) },
              },
            ],
          },
        ],
      },
    ],
  };
}

/** A session on the form desktop (or another), the helper ended when the test ends. */
export async function formSession(
  t: { after(fn: () => Promise<void> | void): void },
  options: Partial<SessionOptions> & { desktop?: object } = {},
): Promise<Session> {
  const { desktop, ...rest } = options;
  const env = rest.env ?? desktopEnv(tempDir(t), desktop ?? formDesktop());
  const session = await openSession({ program: PROGRAM, pid: FORM_PID, window: FORM_WINDOW, ...rest, env });
  t.after(() => session.kill());
  return session;
}

/** True once the process has gone (or is a zombie waiting for its parent). */
export function isGone(pid: number): boolean {
  try {
    process.kill(pid, 0);
  } catch {
    return true;
  }
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2).startsWith("Z");
  } catch {
    return true;
  }
}

/** Waits, polling, until `condition` holds; false when `ms` have passed first. */
export async function eventually(condition: () => boolean, ms = 5000): Promise<boolean> {
  const end = Date.now() + ms;
  while (!condition()) {
    if (Date.now() > end) return false;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  return true;
}

/** What a failure must be: its code and op, and its exit where the helper's end is the cause. */
export interface Failure {
  readonly code: KivErrorCode;
  readonly op: string;
  readonly exit?: HelperExit;
  readonly requestId?: string;
}

/** Asserts that `promise` fails with a KivError of exactly that code, op and exit; gives the error. */
export async function failsWith(promise: Promise<unknown>, expected: Failure): Promise<KivError> {
  const error = await promise.then(
    () => assert.fail(`expected ${expected.code}, but it succeeded`),
    (e: unknown) => e,
  );
  assert.ok(error instanceof KivError, `expected a KivError, got ${String(error)}`);
  const got = { code: error.code, op: error.op, exit: error.exit };
  assert.deepEqual(got, { code: expected.code, op: expected.op, exit: expected.exit }, error.message);
  if (expected.requestId !== undefined) assert.equal(error.requestId, expected.requestId, error.message);
  return error;
}
