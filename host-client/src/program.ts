// Where the helper program is: given explicitly, named by an environment variable, or installed on
// the PATH; for the shell started from a checkout, also the run command's build beside it. The path
// is only ever executed directly, never through a shell.

import { accessSync, constants, statSync } from "node:fs";
import { basename, delimiter, dirname, isAbsolute, join, resolve } from "node:path";
import { KivError } from "./errors.js";

/** The environment variable that names the program when no path is given. */
export const PROGRAM_ENV = "KIV_COMPUTER_USE";
/** The installed program's name, looked up on the PATH. */
export const PROGRAM_NAME = "kiv-computer-use";

/**
 * The program to start: `explicit` when given, else the path in KIV_COMPUTER_USE, else
 * kiv-computer-use from the PATH, else the first of `lastResorts` (absolute paths) that exists. A
 * relative path given explicitly or in KIV_COMPUTER_USE is taken from the current directory.
 */
export function resolveProgram(
  explicit?: string,
  env: NodeJS.ProcessEnv = process.env,
  lastResorts: readonly string[] = [],
): string {
  if (explicit !== undefined) return checked(explicit, "the given program path");
  const fromEnv = env[PROGRAM_ENV];
  if (fromEnv !== undefined && fromEnv !== "") return checked(fromEnv, PROGRAM_ENV);
  for (const dir of (env["PATH"] ?? "").split(delimiter)) {
    if (dir === "" || !isAbsolute(dir)) continue; // a relative PATH entry would depend on the working directory
    const candidate = join(dir, PROGRAM_NAME);
    if (isExecutableFile(candidate)) return candidate;
  }
  for (const candidate of lastResorts) {
    if (isAbsolute(candidate) && isExecutableFile(candidate)) return candidate;
  }
  const looked = lastResorts.length === 0 ? "" : `; nor is it built at ${lastResorts.join(" or ")}`;
  throw new KivError(
    "client_program_not_found",
    `${PROGRAM_NAME} was not found: give its path, set ${PROGRAM_ENV}, or install it on the PATH${looked}`,
    { op: "open" },
  );
}

/**
 * Where the run command builds the program, when `packageDir` (this package's own folder, never
 * the current directory) is the host-client folder of a checkout of the repository; else none.
 * On macOS the plain program of that build is the real product, and the stand-in's sample desktop
 * needs the stand-in variant.
 */
export function checkoutPrograms(packageDir: string, sample: boolean, platform: NodeJS.Platform = process.platform): string[] {
  const root = dirname(resolve(packageDir));
  if (basename(resolve(packageDir)) !== "host-client") return [];
  if (!isFile(join(root, "CMakePresets.json")) || !isDirectory(join(root, "kiv-computer-use", "src", "main"))) return [];
  const suffix = platform === "darwin" && sample ? "_macsim" : "";
  return [join(root, "build", "dev", "kiv-computer-use", "src", "main", PROGRAM_NAME + suffix)];
}

function checked(path: string, source: string): string {
  const full = resolve(path);
  if (!isExecutableFile(full)) {
    throw new KivError("client_program_not_found", `${source} (${full}) is not an executable file`, { op: "open" });
  }
  return full;
}

function isFile(path: string): boolean {
  try {
    return statSync(path).isFile();
  } catch {
    return false;
  }
}

function isDirectory(path: string): boolean {
  try {
    return statSync(path).isDirectory();
  } catch {
    return false;
  }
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
