// Running a tool of the project's beside the helper (the window lister, the capture program):
// directly, never through a shell, with its time and its output bounded, and its failure told in
// its own words (the first line of its standard error).

import { execFile, type ExecFileException } from "node:child_process";

export interface ToolRun {
  readonly env: NodeJS.ProcessEnv;
  /** How long it may run, in milliseconds; Infinity for no limit. */
  readonly timeoutMs: number;
  /** The most bytes of standard output kept; more ends the run as a failure. */
  readonly maxBytes: number;
}

/** What the tool wrote to standard output; an Error that says why when it failed. */
export function runTool(program: string, args: readonly string[], run: ToolRun): Promise<Buffer> {
  return new Promise<Buffer>((resolve, reject) => {
    const limit = Number.isFinite(run.timeoutMs) ? { timeout: run.timeoutMs } : {};
    const options = {
      env: run.env,
      encoding: "buffer" as const,
      maxBuffer: run.maxBytes,
      killSignal: "SIGKILL" as const,
    };
    execFile(program, args, { ...options, ...limit }, (error, stdout, stderr) => {
      if (error === null) resolve(stdout);
      else reject(new Error(`${program} failed: ${whyItFailed(error, stderr.toString("utf8"), run.timeoutMs)}`));
    });
  });
}

function whyItFailed(error: ExecFileException, stderr: string, timeoutMs: number): string {
  if (error.killed === true) return `it did not finish within ${timeoutMs} ms`;
  const said = stderr.trim().split("\n")[0]?.slice(0, 300) ?? "";
  if (said !== "") return said;
  return typeof error.code === "number" ? `it exited with status ${error.code}` : error.message;
}
