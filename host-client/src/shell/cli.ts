#!/usr/bin/env node
// kiv-shell: drive one window by hand, or from piped input.
//
//   kiv-shell --pid <pid> --window <window-id> [--program <path>] [--deadline <ms>]
//   kiv-shell --sample [--program <path>] [--deadline <ms>]
//   kiv-shell --pick [--program <path>] [--deadline <ms>]
//
// On a terminal it keeps a history and uses colours where the terminal has them; with piped input
// it runs the lines in order and exits with status 1 if any command failed.

import { dirname, join } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { CAPTURE_TOOL_NAME, findCaptureTool } from "../capture.js";
import { KivError } from "../errors.js";
import { ATSPI_PROGRAM_NAME, checkoutBuild, checkoutPrograms, findExecutable, resolveProgram } from "../program.js";
import { Session, type SessionOptions } from "../session.js";
import { chosenWindow, LISTER_NAME, listWindows, windowMenu, type ListedWindow } from "./pick.js";
import { COMMANDS, Shell } from "./shell.js";

const USAGE = `usage: kiv-shell --pid <pid> --window <window-id> [--program <path>] [--deadline <ms>]
       kiv-shell --sample [--program <path>] [--deadline <ms>]
       kiv-shell --pick [--program <path>] [--deadline <ms>]

  --pid, --window  the target application's process id and the window number
  --sample         the stand-in's built-in sample desktop (builds over the stand-in only):
                   the notes application, pid 4242, window 77
  --pick           (Linux) list the windows on the accessibility bus with ${LISTER_NAME}, ask
                   which one (the first line of input; none asked when there is one), drive it
                   with ${ATSPI_PROGRAM_NAME}
  --program        the program; default: $KIV_COMPUTER_USE, else the PATH, else, where this
                   package is a checkout's host-client/, the run command's build in that
                   checkout (build/dev); with --pick ${ATSPI_PROGRAM_NAME} from the PATH or
                   that build
  --deadline       each request's deadline in milliseconds (default 10000)
Type help in the shell for its commands.`;

/** The stand-in's built-in sample desktop: the notes application's main window. */
const SAMPLE = { pid: 4242, window: 77 };
/** This package's own folder (this file is dist/shell/cli.js), never the current directory. */
const PACKAGE_DIR = fileURLToPath(new URL("../../", import.meta.url));
/** Ended by Ctrl-C: the shell's status then, as a shell gives it. */
const INTERRUPTED_STATUS = 130;

class UsageFault extends Error {}

interface Arguments {
  readonly mode: "target" | "sample" | "pick";
  readonly pid?: number;
  readonly window?: number;
  readonly program?: string;
  readonly deadlineMs?: number;
}

function parseArguments(argv: readonly string[]): Arguments {
  let pid: number | undefined;
  let window: number | undefined;
  let program: string | undefined;
  let deadlineMs: number | undefined;
  let sample = false;
  let pick = false;
  const number = (flag: string, text: string | undefined): number => {
    if (text === undefined || !/^\d+$/.test(text)) throw new UsageFault(`${flag} needs a whole number`);
    return Number(text);
  };
  for (let i = 0; i < argv.length; i++) {
    const flag = argv[i];
    switch (flag) {
      case "--pid":
        pid = number(flag, argv[++i]);
        break;
      case "--window":
        window = number(flag, argv[++i]);
        break;
      case "--program":
        program = argv[++i];
        if (program === undefined) throw new UsageFault("--program needs a path");
        break;
      case "--deadline":
        deadlineMs = number(flag, argv[++i]);
        break;
      case "--sample":
        sample = true;
        break;
      case "--pick":
        pick = true;
        break;
      default:
        throw new UsageFault(`unknown argument ${JSON.stringify(flag)}`);
    }
  }
  const common = { ...(program === undefined ? {} : { program }), ...(deadlineMs === undefined ? {} : { deadlineMs }) };
  if (sample && pick) throw new UsageFault("give --sample or --pick, not both");
  if (sample || pick) {
    if (pid !== undefined || window !== undefined)
      throw new UsageFault(`${sample ? "--sample" : "--pick"} names its own pid and window`);
    return { mode: sample ? "sample" : "pick", ...common };
  }
  if (pid === undefined || window === undefined) throw new UsageFault("give --pid and --window, --sample, or --pick");
  return { mode: "target", pid, window, ...common };
}

/** The program to start: the given one, else the client's own lookup, else the checkout's build. */
function programFor(args: Arguments): string {
  if (args.mode === "pick") {
    const build = checkoutBuild(PACKAGE_DIR);
    return findExecutable({
      explicit: args.program,
      env: process.env,
      name: ATSPI_PROGRAM_NAME,
      lastResorts: build === null ? [] : [join(build, "kiv-computer-use", "src", "main", ATSPI_PROGRAM_NAME)],
      pathOption: "--program",
      code: "client_program_not_found",
      op: "open",
    });
  }
  return resolveProgram(args.program, process.env, checkoutPrograms(PACKAGE_DIR, args.mode === "sample"), "--program");
}

/**
 * The lister: beside the program (as installed), else on the PATH, else in the checkout's build; the
 * order in which the program itself is found, so that the two come from one build.
 */
function listerFor(program: string): string {
  const build = checkoutBuild(PACKAGE_DIR);
  return findExecutable({
    env: process.env,
    name: LISTER_NAME,
    beside: [dirname(program)],
    lastResorts: build === null ? [] : [join(build, "atspi_bridge", LISTER_NAME)],
    code: "client_program_not_found",
    op: "pick",
  });
}

/** The capture tool as the client finds it, else in the checkout's build; null where there is none. */
function captureToolFor(program: string): string | null {
  const build = checkoutBuild(PACKAGE_DIR);
  try {
    return findCaptureTool(
      undefined,
      program,
      process.platform,
      build === null ? [] : [join(build, "x11_capture", CAPTURE_TOOL_NAME)],
    );
  } catch {
    return null; // svg then says why it could not capture
  }
}

function withoutDesktopFile(env: NodeJS.ProcessEnv): NodeJS.ProcessEnv {
  const copy = { ...env };
  delete copy["MACSIM_DESKTOP"];
  return copy;
}

async function main(argv: readonly string[]): Promise<number> {
  if (argv.includes("--help") || argv.includes("-h")) {
    process.stdout.write(USAGE + "\n");
    return 0;
  }
  let args: Arguments;
  try {
    args = parseArguments(argv);
  } catch (error) {
    if (!(error instanceof UsageFault)) throw error;
    process.stderr.write(`kiv-shell: ${error.message}\n${USAGE}\n`);
    return 2;
  }

  const interactive = process.stdin.isTTY === true && process.stdout.isTTY === true;
  const colors = process.stdout.isTTY === true && process.stdout.hasColors();
  // A reader of the output that goes away (kiv-shell ... | head) ends the shell as Ctrl-C does,
  // without a word: there is no one left to read it.
  let outputGone = false;
  let interrupted = false;
  const write = (text: string): void => {
    if (!outputGone) process.stdout.write(text);
  };
  const prompt = colors ? "\u001b[1;34mkiv>\u001b[0m " : "kiv> ";
  const lines = createInterface({
    input: process.stdin,
    output: interactive ? process.stdout : undefined,
    terminal: interactive,
    historySize: 1000,
    removeHistoryDuplicates: true,
    prompt,
    completer: (line: string) => {
      const hits = COMMANDS.filter((command) => command.startsWith(line));
      return [hits.length > 0 ? hits : [...COMMANDS], line];
    },
  });
  const input = lines[Symbol.asyncIterator]();
  let shell: Shell | null = null;
  const stop = (): void => {
    shell?.interrupt();
    lines.close();
  };
  process.stdout.on("error", () => {
    outputGone = true;
    stop();
  });
  // Ctrl-C: at a terminal readline reads it as a key, with piped input it is a signal.
  const onInterrupt = (): void => {
    interrupted = true;
    stop();
  };
  lines.on("SIGINT", onInterrupt);
  process.on("SIGINT", onInterrupt);

  let options: SessionOptions;
  try {
    const program = programFor(args);
    const target =
      args.mode === "pick" ? await pickWindow(listerFor(program), interactive, write, lines, input, prompt) : args;
    if (target === null) return interrupted ? INTERRUPTED_STATUS : 1;
    const captureProgram = captureToolFor(program);
    options = {
      pid: target.pid ?? SAMPLE.pid,
      window: target.window ?? SAMPLE.window,
      program,
      ...(captureProgram === null ? {} : { captureProgram }),
      ...(args.deadlineMs === undefined ? {} : { deadlineMs: args.deadlineMs }),
      // The sample desktop is what the stand-in serves when no desktop file is named.
      ...(args.mode === "sample" ? { env: withoutDesktopFile(process.env) } : {}),
    };
  } catch (error) {
    lines.close();
    if (!(error instanceof KivError)) throw error;
    write(`error: ${error.code}: ${error.message}\n`);
    return 1;
  }

  const opened = new Shell({ open: async () => Session.open(options), write, colors });
  shell = opened;
  if (!(await opened.start())) {
    lines.close();
    return interrupted ? INTERRUPTED_STATUS : 1;
  }
  if (interactive) {
    write(
      `kiv-shell: helper ${opened.session?.helperPid} on pid ${options.pid}, window ${options.window}; type help\n`,
    );
    lines.prompt();
  }
  for (let next = await input.next(); next.done !== true; next = await input.next()) {
    if (!(await opened.execute(next.value))) break;
    if (interactive && !interrupted) lines.prompt();
  }
  lines.close();
  await opened.finish();
  if (interrupted) return INTERRUPTED_STATUS;
  return !interactive && opened.failures > 0 ? 1 : 0;
}

/**
 * Lists the windows on the accessibility bus and gives the one a person picks (the first line of
 * input); the only one when there is one. Null when there is none or no answer names one.
 */
async function pickWindow(
  lister: string,
  interactive: boolean,
  write: (text: string) => void,
  lines: ReturnType<typeof createInterface>,
  input: AsyncIterator<string>,
  prompt: string,
): Promise<ListedWindow | null> {
  let windows: ListedWindow[];
  try {
    windows = await listWindows(lister, process.env);
  } catch (error) {
    write(`error: ${error instanceof Error ? error.message : String(error)}\n`);
    return null;
  }
  if (windows.length === 0) {
    write("error: no application on the accessibility bus shows a window\n");
    return null;
  }
  if (windows.length === 1) {
    write(`the only window:\n${windowMenu(windows)}\n`);
    return windows[0] ?? null;
  }
  write(`windows on the accessibility bus:\n${windowMenu(windows)}\n`);
  for (;;) {
    if (interactive) {
      lines.setPrompt(`which window (1-${windows.length})? `);
      lines.prompt();
    }
    const answer = await input.next();
    if (answer.done === true) return null;
    const chosen = chosenWindow(windows, answer.value);
    if (chosen !== null) {
      lines.setPrompt(prompt);
      return chosen;
    }
    write(`error: ${JSON.stringify(answer.value.slice(0, 40))} is not a number from 1 to ${windows.length}\n`);
    if (!interactive) return null;
  }
}

main(process.argv.slice(2)).then(
  (status) => {
    process.exitCode = status;
  },
  (error: unknown) => {
    const text = error instanceof KivError ? `${error.code}: ${error.message}` : String(error);
    process.stderr.write(`kiv-shell: ${text}\n`);
    process.exitCode = 1;
  },
);
