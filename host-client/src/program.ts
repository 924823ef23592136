// Where the helper program and the tools beside it are: given explicitly, named by an environment
// variable, beside the program, or installed on the PATH; for the shell started from a checkout,
// also the run command's build beside it. A path is only ever executed directly, never through a
// shell.

import { accessSync, constants, statSync } from "node:fs";
import { basename, delimiter, dirname, isAbsolute, join, resolve } from "node:path";
import { KivError, type Backend, type KivErrorCode } from "./errors.js";

/** The environment variable that names the program when no path is given. */
export const PROGRAM_ENV = "KIV_COMPUTER_USE";
/** The installed program's name, looked up on the PATH. */
export const PROGRAM_NAME = "kiv-computer-use";
/** The program's build over AT-SPI, the Linux accessibility service. */
export const ATSPI_PROGRAM_NAME = "kiv-computer-use-atspi";

/** The program's build over AT-SPI is named so; every other name is macOS or its stand-in. */
export function backendOf(program: string): Backend {
  return basename(program).endsWith("-atspi") ? "atspi" : "macos";
}

/**
 * The program to start: `explicit` when given, else the path in KIV_COMPUTER_USE, else
 * kiv-computer-use from the PATH, else the first of `lastResorts` (absolute paths) that exists. A
 * relative path given explicitly or in KIV_COMPUTER_USE is taken from the current directory.
 */
export function resolveProgram(
  explicit?: string,
  env: NodeJS.ProcessEnv = process.env,
  lastResorts: readonly string[] = [],
  pathOption = "the program option",
): string {
  return findExecutable({
    explicit,
    envName: PROGRAM_ENV,
    env,
    name: PROGRAM_NAME,
    lastResorts,
    pathOption,
    code: "client_program_not_found",
    op: "open",
  });
}

export interface ExecutableLookup {
  /** A path given by the caller; it must be an executable file. */
  readonly explicit?: string | undefined;
  /** The environment variable that may name it, and the environment to read it from. */
  readonly envName?: string | undefined;
  readonly env: NodeJS.ProcessEnv;
  /** Its file name, looked for in `beside`, then on the PATH. */
  readonly name: string;
  /** Folders to look in before the PATH (absolute paths). */
  readonly beside?: readonly string[];
  /** Whole paths to try after the PATH (absolute paths). */
  readonly lastResorts?: readonly string[];
  /** How the caller gives a path of its own (an option's name), where it can; named when it is not found. */
  readonly pathOption?: string;
  /** The error to give when it is not found. */
  readonly code: KivErrorCode;
  readonly op: string;
}

/** The first executable file that the lookup names, in its order; a KivError when there is none. */
export function findExecutable(lookup: ExecutableLookup): string {
  const { explicit, envName, env, name, code, op } = lookup;
  if (explicit !== undefined) return checked(explicit, `the given path of ${name}`, code, op);
  const fromEnv = envName === undefined ? undefined : env[envName];
  if (envName !== undefined && fromEnv !== undefined && fromEnv !== "") return checked(fromEnv, envName, code, op);
  // A relative PATH entry would depend on the working directory.
  const dirs = [...(lookup.beside ?? []), ...(env["PATH"] ?? "").split(delimiter)].filter((dir) => isAbsolute(dir));
  for (const dir of dirs) {
    const candidate = join(dir, name);
    if (isExecutableFile(candidate)) return candidate;
  }
  const lastResorts = lookup.lastResorts ?? [];
  for (const candidate of lastResorts) {
    if (isAbsolute(candidate) && isExecutableFile(candidate)) return candidate;
  }
  const places = [
    ...(lookup.beside ?? []).filter((dir) => isAbsolute(dir)).map((dir) => `in ${dir}`),
    "on the PATH",
    ...lastResorts.filter((path) => isAbsolute(path)).map((path) => `at ${path}`),
  ];
  const ways = [
    ...(lookup.pathOption === undefined ? [] : [`give its path (${lookup.pathOption})`]),
    ...(envName === undefined ? [] : [`set ${envName} to its path`]),
    "install it on the PATH",
  ];
  throw new KivError(code, `${name} was not found ${listed(places)}; to provide it, ${listed(ways)}`, { op });
}

/** "a", "a or b", "a, b or c". */
function listed(items: readonly string[]): string {
  return items.length <= 1 ? (items[0] ?? "") : `${items.slice(0, -1).join(", ")} or ${items[items.length - 1]}`;
}

/**
 * The run command's build folder (build/dev) when `packageDir` (this package's own folder, never the
 * current directory) is the host-client folder of a checkout of the repository; else null.
 */
export function checkoutBuild(packageDir: string): string | null {
  const root = dirname(resolve(packageDir));
  if (basename(resolve(packageDir)) !== "host-client") return null;
  if (!isFile(join(root, "CMakePresets.json")) || !isDirectory(join(root, "kiv-computer-use", "src", "main"))) {
    return null;
  }
  return join(root, "build", "dev");
}

/**
 * Where the run command builds the program in a checkout (see checkoutBuild), else none. On macOS
 * the plain program of that build is the real product, and the stand-in's sample desktop needs the
 * stand-in variant.
 */
export function checkoutPrograms(
  packageDir: string,
  sample: boolean,
  platform: NodeJS.Platform = process.platform,
): string[] {
  const build = checkoutBuild(packageDir);
  if (build === null) return [];
  const suffix = platform === "darwin" && sample ? "_macsim" : "";
  return [join(build, "kiv-computer-use", "src", "main", PROGRAM_NAME + suffix)];
}

function checked(path: string, source: string, code: KivErrorCode, op: string): string {
  const full = resolve(path);
  if (!isExecutableFile(full)) {
    throw new KivError(code, `${source} (${full}) is not an executable file`, { op });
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
