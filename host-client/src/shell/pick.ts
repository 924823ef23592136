// Choosing a window on a Linux desktop: kiv-atspi-windows lists the windows on the accessibility
// bus, one line each ("<pid>\t<window number>\t<role>\t<title>"), and a person picks one by its
// number in the list. Titles come from the applications, so they are shown quoted.

import { runTool } from "../tool.js";
import { quote } from "./format.js";

/** The lister's name, found beside the program, on the PATH, or in a checkout's build. */
export const LISTER_NAME = "kiv-atspi-windows";
/** How long the lister may take; it waits at most 2 s for each application. */
const LISTER_DEADLINE_MS = 30_000;
/** The most output read from the lister, and the most windows offered. */
const LISTER_MAX_BYTES = 1024 * 1024;
const MAX_WINDOWS = 500;

export interface ListedWindow {
  readonly pid: number;
  readonly window: number;
  readonly role: string;
  readonly title: string;
}

/** The windows the lister prints; a thrown Error says what it said when it failed. */
export async function listWindows(lister: string, env: NodeJS.ProcessEnv): Promise<ListedWindow[]> {
  const output = await runTool(lister, [], { env, timeoutMs: LISTER_DEADLINE_MS, maxBytes: LISTER_MAX_BYTES });
  return parseListing(output.toString("utf8"));
}

/** The lister's lines as windows; lines that do not have its form are passed over. */
export function parseListing(text: string): ListedWindow[] {
  const windows: ListedWindow[] = [];
  for (const line of text.split("\n")) {
    const match = /^(\d{1,10})\t(\d{1,10})\t([^\t]*)\t(.*)$/.exec(line);
    if (match === null) continue;
    const pid = Number(match[1]);
    const window = Number(match[2]);
    if (pid < 1 || pid > 0x7fffffff || window < 1 || window > 0xffffffff) continue;
    windows.push({ pid, window, role: match[3] ?? "", title: match[4] ?? "" });
    if (windows.length === MAX_WINDOWS) break;
  }
  return windows;
}

/** The list as a person reads it: "  1) pid 24517, window 9: dialog "Ask"". */
export function windowMenu(windows: readonly ListedWindow[]): string {
  return windows
    .map(
      (w, i) =>
        `  ${String(i + 1).padStart(3)}) pid ${w.pid}, window ${w.window}: ${quote(w.role, 30)} ${quote(w.title)}`,
    )
    .join("\n");
}

/** The window a person's answer names (its number in the list), or null. */
export function chosenWindow(windows: readonly ListedWindow[], answer: string): ListedWindow | null {
  const match = /^\s*(\d{1,4})\s*$/.exec(answer);
  if (match === null) return null;
  return windows[Number(match[1]) - 1] ?? null;
}
