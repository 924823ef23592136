#!/usr/bin/env node
// kiv-shell: drive one window by hand, or from piped input.
//
//   kiv-shell --pid <pid> --window <window-id> [--program <path>] [--deadline <ms>]
//   kiv-shell --sample [--program <path>] [--deadline <ms>]
//
// On a terminal it keeps a history and uses colours where the terminal has them; with piped input
// it runs the lines in order and exits with status 1 if any command failed.

import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { KivError } from "../errors.js";
import { checkoutPrograms, resolveProgram } from "../program.js";
import { Session, type SessionOptions } from "../session.js";
import { COMMANDS, Shell } from "./shell.js";

const USAGE = `usage: kiv-shell --pid <pid> --window <window-id> [--program <path>] [--deadline <ms>]
       kiv-shell --sample [--program <path>] [--deadline <ms>]

  --pid, --window  the target application's process id and the window number
  --sample         the stand-in's built-in sample desktop (builds over the stand-in only):
                   the notes application, pid 4242, window 77
  --program        the kiv-computer-use program; default: $KIV_COMPUTER_USE, else the PATH,
                   else, where this package is a checkout's host-client/, the run command's
                   build in that checkout (build/dev)
  --deadline       each request's deadline in milliseconds (default 10000)
Type help in the shell for its commands.`;

/** The stand-in's built-in sample desktop: the notes application's main window. */
const SAMPLE = { pid: 4242, window: 77 };
/** This package's own folder (this file is dist/shell/cli.js), never the current directory. */
const PACKAGE_DIR = fileURLToPath(new URL("../../", import.meta.url));

class UsageFault extends Error {}

function parseArguments(argv: readonly string[]): SessionOptions {
  let pid: number | undefined;
  let window: number | undefined;
  let program: string | undefined;
  let deadlineMs: number | undefined;
  let sample = false;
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
      default:
        throw new UsageFault(`unknown argument ${JSON.stringify(flag)}`);
    }
  }
  if (sample) {
    if (pid !== undefined || window !== undefined) throw new UsageFault("--sample names its own pid and window");
    pid = SAMPLE.pid;
    window = SAMPLE.window;
  }
  if (pid === undefined || window === undefined) throw new UsageFault("give --pid and --window, or --sample");
  // The sample desktop is what the stand-in serves when no desktop file is named.
  const env = sample ? withoutDesktopFile(process.env) : undefined;
  return {
    pid,
    window,
    ...(program === undefined ? {} : { program }),
    ...(deadlineMs === undefined ? {} : { deadlineMs }),
    ...(env === undefined ? {} : { env }),
  };
}

/**
 * The options with the program to start: the given one, else the client's own lookup, else the
 * checkout's build. Throws the client's client_program_not_found where there is none.
 */
function withProgram(options: SessionOptions, sample: boolean): SessionOptions {
  if (options.program !== undefined) return options;
  return { ...options, program: resolveProgram(undefined, process.env, checkoutPrograms(PACKAGE_DIR, sample)) };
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
  let options: SessionOptions;
  try {
    options = parseArguments(argv);
  } catch (error) {
    if (!(error instanceof UsageFault)) throw error;
    process.stderr.write(`kiv-shell: ${error.message}\n${USAGE}\n`);
    return 2;
  }

  const interactive = process.stdin.isTTY === true && process.stdout.isTTY === true;
  const colors = process.stdout.isTTY === true && process.stdout.hasColors();
  const sample = argv.includes("--sample");
  const shell = new Shell({
    open: async () => Session.open(withProgram(options, sample)),
    write: (text) => process.stdout.write(text),
    colors,
  });
  if (!(await shell.start())) return 1;
  if (interactive) {
    const helper = shell.session?.helperPid;
    process.stdout.write(`kiv-shell: helper ${helper} on pid ${options.pid}, window ${options.window}; type help\n`);
  }

  const lines = createInterface({
    input: process.stdin,
    output: interactive ? process.stdout : undefined,
    terminal: interactive,
    historySize: 1000,
    removeHistoryDuplicates: true,
    prompt: colors ? "\u001b[1;34mkiv>\u001b[0m " : "kiv> ",
    completer: (line: string) => {
      const hits = COMMANDS.filter((command) => command.startsWith(line));
      return [hits.length > 0 ? hits : [...COMMANDS], line];
    },
  });
  // Ctrl-C at the prompt leaves the shell as Ctrl-D does, closing the session.
  lines.on("SIGINT", () => lines.close());
  if (interactive) lines.prompt();
  for await (const line of lines) {
    if (!(await shell.execute(line))) break;
    if (interactive) lines.prompt();
  }
  lines.close();
  await shell.finish();
  return !interactive && shell.failures > 0 ? 1 : 0;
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
