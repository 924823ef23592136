// Where the helper program is: given explicitly, named by an environment variable, or installed on
// the PATH. The path is only ever executed directly, never through a shell.

import { accessSync, constants, statSync } from "node:fs";
import { delimiter, isAbsolute, join, resolve } from "node:path";
import { KivError } from "./errors.js";

/** The environment variable that names the program when no path is given. */
export const PROGRAM_ENV = "KIV_COMPUTER_USE";
/** The installed program's name, looked up on the PATH. */
export const PROGRAM_NAME = "kiv-computer-use";

/**
 * The program to start: `explicit` when given, else the path in KIV_COMPUTER_USE, else
 * kiv-computer-use from the PATH. A relative path is taken from the current directory.
 */
export function resolveProgram(explicit?: string, env: NodeJS.ProcessEnv = process.env): string {
  if (explicit !== undefined) return checked(explicit, "the given program path");
  const fromEnv = env[PROGRAM_ENV];
  if (fromEnv !== undefined && fromEnv !== "") return checked(fromEnv, PROGRAM_ENV);
  for (const dir of (env["PATH"] ?? "").split(delimiter)) {
    if (dir === "" || !isAbsolute(dir)) continue; // a relative PATH entry would depend on the working directory
    const candidate = join(dir, PROGRAM_NAME);
    if (isExecutableFile(candidate)) return candidate;
  }
  throw new KivError(
    "client_program_not_found",
    `${PROGRAM_NAME} was not found: give its path, set ${PROGRAM_ENV}, or install it on the PATH`,
    { op: "open" },
  );
}

function checked(path: string, source: string): string {
  const full = resolve(path);
  if (!isExecutableFile(full)) {
    throw new KivError("client_program_not_found", `${source} (${full}) is not an executable file`, { op: "open" });
  }
  return full;
}

function isExecutableFile(path: string): boolean {
  try {
    if (!statSync(path).isFile()) return false;
    accessSync(path, constants.X_OK);
    return true;
  } catch {
    return false;
  }
}
