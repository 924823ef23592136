// A private Linux desktop for the live tests: Xvfb on a display of its own, a D-Bus session bus,
// the accessibility bus, and the applications a test starts on it. Every wait is bounded; stop()
// ends everything it started and everything those started, by process id, also when a test fails.

import { spawn, spawnSync, type ChildProcess } from "node:child_process";
import {
  accessSync,
  constants,
  mkdirSync,
  mkdtempSync,
  openSync,
  readdirSync,
  readFileSync,
  rmSync,
  closeSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { delimiter, join } from "node:path";
import type { Readable } from "node:stream";

/** How long anything that comes up (a server, an application, its window) may take. */
const APPEAR_MS = 20_000;
const POLL_MS = 50;

/** The AT-SPI build's program, lister and capture tool, as the test command names them; null where absent. */
export const ATSPI = (() => {
  const program = process.env["KIV_COMPUTER_USE_ATSPI"];
  const lister = process.env["KIV_ATSPI_WINDOWS"];
  const capture = process.env["KIV_X11_CAPTURE"];
  if (!program || !lister || !capture) return null;
  return { program, lister, capture };
})();

/** Why the live tests cannot run here, or false. */
export function liveSkip(): string | false {
  if (process.platform !== "linux") return "the live desktop is Linux's";
  if (ATSPI === null)
    return "the AT-SPI build is not here (KIV_COMPUTER_USE_ATSPI, KIV_ATSPI_WINDOWS, KIV_X11_CAPTURE)";
  if (onPath("Xvfb") === null) return "Xvfb is not installed (Debian: xvfb)";
  return false;
}

export interface Application {
  readonly pid: number;
  readonly exited: Promise<number | null>;
  /** What it wrote to its standard output. */
  output(): string;
}

export class LiveDesktop {
  readonly dir: string;
  readonly env: NodeJS.ProcessEnv;
  readonly #started: ChildProcess[] = [];

  private constructor(dir: string) {
    this.dir = dir;
    const home = join(dir, "home");
    const runtime = join(dir, "runtime");
    mkdirSync(home, { mode: 0o700 });
    mkdirSync(runtime, { mode: 0o700 });
    const env: NodeJS.ProcessEnv = {
      ...process.env,
      HOME: home,
      XDG_RUNTIME_DIR: runtime,
      LC_ALL: "C.UTF-8",
      GDK_BACKEND: "x11",
      GSETTINGS_BACKEND: "memory",
    };
    for (const name of [
      "NO_AT_BRIDGE",
      "AT_SPI_BUS_ADDRESS",
      "WAYLAND_DISPLAY",
      "DISPLAY",
      "DBUS_SESSION_BUS_ADDRESS",
    ]) {
      delete env[name];
    }
    this.env = env;
  }

  /** The desktop, once Xvfb, the session bus and the accessibility bus answer. */
  static async start(t: { after(fn: () => Promise<void> | void): void }): Promise<LiveDesktop> {
    const desktop = new LiveDesktop(mkdtempSync(join(tmpdir(), "kiv-live-")));
    t.after(() => desktop.stop());
    const display = await desktop.#server(
      ["Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"],
      "xvfb.log",
    );
    desktop.env["DISPLAY"] = `:${display}`;
    desktop.env["DBUS_SESSION_BUS_ADDRESS"] = await desktop.#server(
      ["dbus-daemon", "--session", "--nofork", "--print-address=3"],
      "dbus.log",
    );
    const launcher = ["/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher"].find(
      isExecutable,
    );
    if (launcher === undefined) throw new Error("at-spi-bus-launcher is not installed (Debian: at-spi2-core)");
    desktop.launch([launcher, "--launch-immediately"]);
    await until("the accessibility bus answers", () => desktop.#list([]) !== null);
    return desktop;
  }

  /** Starts an application on the desktop. */
  launch(argv: readonly string[]): Application {
    const log = openSync(join(this.dir, `app-${this.#started.length}.log`), "a");
    const child = spawn(argv[0]!, argv.slice(1), { env: this.env, stdio: ["ignore", "pipe", log] });
    closeSync(log);
    this.#started.push(child);
    let output = "";
    child.stdout!.setEncoding("utf8").on("data", (chunk: string) => (output += chunk));
    const exited = new Promise<number | null>((resolve) => child.once("exit", (status) => resolve(status)));
    return { pid: child.pid!, exited, output: () => output };
  }

  /** zenity's entry dialog "Ask" ("Your name?"), and its window's number once it is up. */
  async askDialog(): Promise<{ zenity: Application; window: number }> {
    const zenity = this.launch(["zenity", "--entry", "--title=Ask", "--text=Your name?"]);
    return { zenity, window: await this.windowOf(zenity.pid, "Ask") };
  }

  /** The number of the window of `pid` titled `title`, once the lister shows it. */
  async windowOf(pid: number, title: string): Promise<number> {
    let number: number | undefined;
    await until(`a window "${title}" of ${pid}`, () => {
      const line = (this.#list(["--pid", String(pid)]) ?? "").split("\n").find((l) => l.split("\t")[3] === title);
      number = line === undefined ? undefined : Number(line.split("\t")[1]);
      return number !== undefined;
    });
    return number!;
  }

  /**
   * Ends, by process id, what it started, everything below those, and whatever runs in its runtime
   * directory (the accessibility registry leaves its parent behind).
   */
  async stop(): Promise<void> {
    const below = this.#started.flatMap((child) =>
      child.pid === undefined ? [] : [child.pid, ...descendantsOf(child.pid)],
    );
    const pids = [...new Set([...below, ...runningIn(`XDG_RUNTIME_DIR=${this.env["XDG_RUNTIME_DIR"]}`)])];
    for (const pid of pids) signal(pid, "SIGTERM");
    const end = Date.now() + 3000;
    while (pids.some(isRunning) && Date.now() < end) await sleep(POLL_MS);
    for (const pid of pids) signal(pid, "SIGKILL");
    rmSync(this.dir, { recursive: true, force: true });
  }

  /** What the lister prints, or null when it fails (no bus yet). */
  #list(args: readonly string[]): string | null {
    const run = spawnSync(ATSPI!.lister, args, { env: this.env, encoding: "utf8", timeout: 10_000 });
    return run.status === 0 ? run.stdout : null;
  }

  /** Starts a server that writes one line to its descriptor 3 once it is ready, and gives that line. */
  async #server(argv: readonly string[], logName: string): Promise<string> {
    const log = openSync(join(this.dir, logName), "a");
    const child = spawn(argv[0]!, argv.slice(1), { env: this.env, stdio: ["ignore", log, log, "pipe"] });
    closeSync(log);
    this.#started.push(child);
    const ready = child.stdio[3] as Readable;
    ready.setEncoding("utf8");
    let text = "";
    const line = await new Promise<string | null>((resolve) => {
      const timer = setTimeout(() => resolve(null), APPEAR_MS);
      ready.on("data", (chunk: string) => {
        text += chunk;
        if (text.includes("\n")) {
          clearTimeout(timer);
          resolve(text.split("\n")[0]!.trim());
        }
      });
      child.once("exit", () => resolve(null));
      child.once("error", () => resolve(null));
    });
    ready.destroy();
    if (line === null || line === "") {
      throw new Error(`${argv[0]} did not start: ${readFileSync(join(this.dir, logName), "utf8").slice(-600)}`);
    }
    return line;
  }
}

async function until(what: string, condition: () => boolean): Promise<void> {
  const end = Date.now() + APPEAR_MS;
  while (!condition()) {
    if (Date.now() > end) throw new Error(`not within ${APPEAR_MS} ms: ${what}`);
    await sleep(POLL_MS);
  }
}

function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

/** The processes below `root`, from /proc: children before their children. */
function descendantsOf(root: number): number[] {
  const children = new Map<number, number[]>();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(entry)]);
    } catch {
      // gone meanwhile
    }
  }
  const found: number[] = [];
  for (let next = [root]; next.length > 0;) {
    const below = next.flatMap((pid) => children.get(pid) ?? []);
    found.push(...below);
    next = below;
  }
  return found;
}

/** The processes whose environment holds `entry` exactly. */
function runningIn(entry: string): number[] {
  return readdirSync("/proc").flatMap((name) => {
    if (!/^\d+$/.test(name)) return [];
    try {
      return readFileSync(`/proc/${name}/environ`, "utf8").split("\0").includes(entry) ? [Number(name)] : [];
    } catch {
      return []; // gone meanwhile, or not ours to read
    }
  });
}

function isRunning(pid: number): boolean {
  try {
    process.kill(pid, 0);
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return !stat.slice(stat.lastIndexOf(")") + 2).startsWith("Z");
  } catch {
    return false;
  }
}

function signal(pid: number, name: NodeJS.Signals): void {
  try {
    process.kill(pid, name);
  } catch {
    // already gone
  }
}

function isExecutable(path: string): boolean {
  try {
    accessSync(path, constants.X_OK);
    return true;
  } catch {
    return false;
  }
}

function onPath(name: string): string | null {
  for (const dir of (process.env["PATH"] ?? "").split(delimiter)) {
    if (dir !== "" && isExecutable(join(dir, name))) return join(dir, name);
  }
  return null;
}
