// The shell's commands, apart from any terminal: each line in, text out. Elements are named by
// short indices that stay the same for the life of a helper (a handle keeps its index), so a
// person never copies a handle.

import { writeFile } from "node:fs/promises";
import { KivError } from "../errors.js";
import type { Session } from "../session.js";
import type { Capture } from "../capture.js";
import { findAll, type ElementQuery } from "../query.js";
import { renderSnapshotSvg } from "../svg.js";
import type { ElementNode, Handle, Snapshot, StringAttribute } from "../wire.js";
import { elementLine, elementName, paint, quote, type Paint } from "./format.js";

export const COMMANDS = [
  "snap",
  "find",
  "press",
  "set",
  "inspect",
  "idle",
  "raw",
  "svg",
  "reopen",
  "help",
  "quit",
] as const;

const HELP = `commands:
  snap                    the window's elements as a tree, each with its index
  find QUERY              a new snapshot's elements that the query describes, e.g.
                            find AXButton "Save"      find name=/^sa/i pressable
                          role=ROLE, name=TEXT, value=TEXT (TEXT as a word, a JSON string or
                          /regex/flags), pressable, settable, enabled, disabled, in=N (below N);
                          a word that starts with AX is a role, any other a name
  press N                 press element N
  set N value TEXT        set element N's value (AXValue) to TEXT
  set N selected TEXT     replace element N's selected text (AXSelectedText) with TEXT
                          TEXT is the rest of the line; write it as a JSON string ("a\\tb") for escapes
  inspect N               observe element N again, in detail
  idle                    when the user last touched the machine
  raw LINE                send LINE to the helper as it is and show the answer
  svg FILE                write a picture of the last snapshot to FILE, the window captured
                          beneath it where it can be (AT-SPI on X11, macOS)
  reopen                  start a new helper (after a time-out or a refused line; indices start anew)
  help                    this text
  quit                    close the session and leave (also: end of input)`;

export interface ShellOptions {
  /** Opens a session for the window; called at start and by reopen. */
  readonly open: () => Promise<Session>;
  /** Receives the shell's output, one piece of text ending in a line feed at a time. */
  readonly write: (text: string) => void;
  readonly colors: boolean;
}

export class Shell {
  readonly #open: () => Promise<Session>;
  readonly #write: (text: string) => void;
  readonly #paint: Paint;
  #session: Session | null = null;
  #indexOf = new Map<Handle, number>();
  #handles: Handle[] = [];
  #last: Snapshot | null = null;
  /** A command is running. */
  #busy = false;
  /** Interrupted: the running command's output is dropped. */
  #interrupted = false;
  /** How many commands failed; piped input makes this the exit status. */
  failures = 0;

  constructor(options: ShellOptions) {
    this.#open = options.open;
    this.#write = options.write;
    this.#paint = paint(options.colors);
  }

  /** Opens the first session; false when it could not be opened. */
  async start(): Promise<boolean> {
    try {
      this.#session = await this.#open();
      return true;
    } catch (error) {
      this.#fail(error);
      return false;
    }
  }

  get session(): Session | null {
    return this.#session;
  }

  /**
   * Ends what runs: a command in progress loses its helper (killed, so that no request to a hung
   * target holds the shell) and prints nothing more. The caller then stops reading commands.
   */
  interrupt(): void {
    this.#interrupted = true;
    if (this.#busy) this.#session?.kill();
  }

  /** Runs one command line; false when the shell should end. */
  async execute(line: string): Promise<boolean> {
    if (this.#interrupted) return false;
    this.#busy = true;
    try {
      return await this.#run(line);
    } finally {
      this.#busy = false;
    }
  }

  async #run(line: string): Promise<boolean> {
    const trimmed = line.replace(/^\s+/, "");
    const [word = "", rest = ""] = splitWord(trimmed);
    try {
      switch (word) {
        case "":
          return true;
        case "snap":
          await this.#snap();
          return true;
        case "find":
          await this.#find(rest);
          return true;
        case "press":
          await this.#press(rest);
          return true;
        case "set":
          await this.#set(rest);
          return true;
        case "inspect":
          await this.#inspect(rest);
          return true;
        case "idle":
          await this.#idle();
          return true;
        case "raw":
          await this.#raw(rest);
          return true;
        case "svg":
          await this.#svg(rest.trim());
          return true;
        case "reopen":
          await this.#reopen();
          return true;
        case "help":
        case "?":
          this.#say(HELP);
          return true;
        case "quit":
        case "exit":
          return false;
        default:
          throw new UsageError(`unknown command ${quote(word, 20)}; type help`);
      }
    } catch (error) {
      this.#fail(error);
      return true;
    }
  }

  /** Closes the session, if one is open. */
  async finish(): Promise<void> {
    await this.#session?.close();
  }

  async #snap(): Promise<void> {
    const snapshot = await this.#current().snapshot();
    this.#remember(snapshot);
    const byHandle = new Map(snapshot.nodes.map((node) => [node.handle, node] as const));
    const shown = new Set<Handle>();
    const lines: string[] = [];
    const visit = (node: ElementNode, depth: number) => {
      if (shown.has(node.handle)) return;
      shown.add(node.handle);
      lines.push("  ".repeat(depth) + elementLine(node, this.#index(node.handle), this.#paint));
      for (const child of node.children) {
        const found = byHandle.get(child);
        if (found !== undefined) visit(found, depth + 1);
      }
    };
    const [root] = snapshot.nodes;
    if (root !== undefined) visit(root, 0);
    // Elements whose parent could not be observed this time are listed by themselves.
    for (const node of snapshot.nodes) {
      if (!shown.has(node.handle)) {
        lines.push(
          this.#paint.dim("(parent not observed) ") + elementLine(node, this.#index(node.handle), this.#paint),
        );
        shown.add(node.handle);
      }
    }
    lines.push(this.#paint.dim(`${snapshot.nodes.length} elements; pid ${snapshot.pid}, window ${snapshot.window}`));
    this.#say(lines.join("\n"));
  }

  async #find(args: string): Promise<void> {
    const query = this.#query(args);
    const snapshot = await this.#current().snapshot();
    this.#remember(snapshot);
    const found = findAll(snapshot, query);
    const lines = found.map((node) => elementLine(node, this.#index(node.handle), this.#paint));
    lines.push(this.#paint.dim(`${found.length} of ${snapshot.nodes.length} elements`));
    this.#say(lines.join("\n"));
  }

  /** The query of a find command; see HELP. */
  #query(args: string): ElementQuery {
    const usage = "usage: find [role=ROLE] [name=TEXT] [value=TEXT] [pressable] [settable] [enabled|disabled] [in=N]";
    const query: Record<string, unknown> = {};
    const tokens = args.match(/(?:\w+=)?(?:"(?:[^"\\]|\\.)*"|\/(?:[^/\\]|\\.)+\/[dgimsuy]*|\S+)/g) ?? [];
    for (const token of tokens) {
      const eq = /^(\w+)=(.*)$/s.exec(token);
      const [key, text] = eq === null ? [null, token] : [eq[1], eq[2] ?? ""];
      if (key === null && ["pressable", "settable", "enabled", "disabled"].includes(text)) {
        if (text === "disabled") query["enabled"] = false;
        else query[text] = true;
      } else if (key === "in") {
        const [index] = this.#element(text, "find ... in=N");
        query["within"] = this.#handle(index);
      } else if (key === "role" || (key === null && /^AX\w*$/.test(text))) {
        query["role"] = textArgument(text);
      } else if (key === "name" || key === "value" || key === null) {
        query[key ?? "name"] = patternArgument(text, usage);
      } else {
        throw new UsageError(usage);
      }
    }
    return query as ElementQuery;
  }

  async #press(args: string): Promise<void> {
    const [index] = this.#element(args, "press N");
    const result = await staleHint(index, this.#current().press(this.#handle(index)));
    this.#say(`${this.#label(index)}: ${this.#outcome(result.outcome)}`);
  }

  async #set(args: string): Promise<void> {
    const usage = "set N value TEXT, or set N selected TEXT";
    const [index, rest] = this.#element(args, usage);
    const [which = "", text = ""] = splitWord(rest);
    const attributes: Record<string, StringAttribute> = { value: "AXValue", selected: "AXSelectedText" };
    const attribute = attributes[which];
    if (attribute === undefined) throw new UsageError(`usage: ${usage}`);
    const result = await staleHint(
      index,
      this.#current().setString(this.#handle(index), attribute, textArgument(text)),
    );
    this.#say(`${this.#label(index)}: ${attribute} ${this.#outcome(result.outcome)}`);
  }

  async #inspect(args: string): Promise<void> {
    const [index] = this.#element(args, "inspect N");
    const { node } = await this.#current().inspect(this.#handle(index));
    const p = this.#paint;
    const b = node.bounds;
    const children = node.children.map((handle) => `[${this.#index(handle)}]`).join(" ");
    this.#say(
      [
        elementLine(node, index, p),
        `  ${p.dim("handle")}   ${node.handle}`,
        `  ${p.dim("bounds")}   x ${b.x}, y ${b.y}, ${b.width} x ${b.height}`,
        `  ${p.dim("enabled")}  ${node.enabled}`,
        `  ${p.dim("value")}    ${node.value === null ? "none" : quote(node.value, 400)}`,
        `  ${p.dim("children")} ${children === "" ? "none" : children}`,
      ].join("\n"),
    );
  }

  async #idle(): Promise<void> {
    const { lastInput } = await this.#current().humanInput();
    if (lastInput === null) {
      this.#say("last input: not known");
      return;
    }
    const ago = (Date.now() - lastInput.getTime()) / 1000;
    this.#say(`last input: ${lastInput.toISOString()} (${ago.toFixed(1)} s ago)`);
  }

  async #raw(line: string): Promise<void> {
    if (line.trim() === "") throw new UsageError("usage: raw LINE (one request line, as JSON)");
    const answer = await this.#current().raw(line);
    this.#say(answer.line);
  }

  async #svg(file: string): Promise<void> {
    if (file === "") throw new UsageError("usage: svg FILE");
    const session = this.#current();
    if (this.#last === null) {
      this.#remember(await session.snapshot());
    }
    const snapshot = this.#last!;
    let capture: Capture | undefined;
    let without = "";
    if (capturesWindows(session)) {
      capture = await session.capture({ snapshot }).catch((error: unknown) => {
        without = `; without the window beneath: ${error instanceof Error ? error.message : String(error)}`;
        return undefined;
      });
    }
    const indexOf = (node: ElementNode) => this.#index(node.handle);
    await writeFile(file, renderSnapshotSvg(snapshot, capture === undefined ? { indexOf } : { indexOf, capture }));
    const beneath = capture === undefined ? "" : `, the window (${capture.width} x ${capture.height} pixels) beneath`;
    this.#say(`wrote ${file}: ${snapshot.nodes.length} elements${beneath}${without}`);
  }

  async #reopen(): Promise<void> {
    const old = this.#session;
    this.#session = null;
    this.#indexOf = new Map();
    this.#handles = [];
    this.#last = null;
    this.#session = old === null ? await this.#open() : await old.reopen();
    this.#say(`helper ${this.#session.helperPid} started; its elements get new indices at the next snap`);
  }

  #current(): Session {
    if (this.#session === null) throw new UsageError("no session is open; type reopen");
    return this.#session;
  }

  #remember(snapshot: Snapshot): void {
    this.#last = snapshot;
    for (const node of snapshot.nodes) this.#index(node.handle);
  }

  /** The handle's index, given at first sight and kept for the life of the helper. */
  #index(handle: Handle): number {
    let index = this.#indexOf.get(handle);
    if (index === undefined) {
      index = this.#handles.length;
      this.#handles.push(handle);
      this.#indexOf.set(handle, index);
    }
    return index;
  }

  #handle(index: number): Handle {
    const handle = this.#handles[index];
    if (handle === undefined) {
      throw new UsageError(
        this.#handles.length === 0
          ? "no element is known yet; type snap"
          : `no element [${index}]; snap lists the indices`,
      );
    }
    return handle;
  }

  /** Parses "N rest": the index and the rest of the line. */
  #element(args: string, usage: string): [number, string] {
    const [first = "", rest = ""] = splitWord(args);
    const match = /^\[?(\d{1,9})\]?$/.exec(first);
    if (match === null) throw new UsageError(`usage: ${usage}`);
    return [Number(match[1]), rest];
  }

  #label(index: number): string {
    const node = this.#last?.nodes.find((candidate) => candidate.handle === this.#handles[index]);
    return node === undefined ? this.#paint.index(`[${index}]`) : elementName(node, index, this.#paint);
  }

  #outcome(outcome: "dispatched" | "lost"): string {
    return outcome === "dispatched"
      ? this.#paint.ok("dispatched")
      : this.#paint.error("lost (the target refused or did not answer)");
  }

  #say(text: string): void {
    if (!this.#interrupted) this.#write(text + "\n");
  }

  #fail(failure: unknown): void {
    if (this.#interrupted) return;
    this.failures++;
    const p = this.#paint;
    const error = failure instanceof Hinted ? failure.error : failure;
    const hint = failure instanceof Hinted ? `\n${p.dim(failure.hint)}` : "";
    if (error instanceof UsageError) {
      this.#say(p.error(error.message));
      return;
    }
    if (error instanceof KivError) {
      const text = error.message.startsWith(error.code) ? error.message : `${error.code}: ${error.message}`;
      const ended = this.#session !== null && (this.#session.state === "ended" || this.#session.state === "closed");
      const reopen = ended ? `\n${p.dim("the helper has ended; type reopen to start a new one")}` : "";
      this.#say(p.error(`error: ${text}`) + hint + reopen);
      return;
    }
    this.#say(p.error(`error: ${error instanceof Error ? error.message : String(error)}`));
  }
}

class UsageError extends Error {}

/** An error of the client with a hint of what to type next. */
class Hinted extends Error {
  constructor(
    readonly error: KivError,
    readonly hint: string,
  ) {
    super(error.message);
  }
}

/**
 * A perform that answers computer_observation_stale, with the hint that names the way out: each
 * observation allows one perform, and an element is observed again by inspect (or a snap).
 */
async function staleHint<T>(index: number, perform: Promise<T>): Promise<T> {
  try {
    return await perform;
  } catch (error) {
    if (error instanceof KivError && error.code === "computer_observation_stale") {
      throw new Hinted(
        error,
        `each observation allows one action: type inspect ${index} to observe [${index}] again (or snap)`,
      );
    }
    throw error;
  }
}

/** The first word and the rest after one run of spaces. */
function splitWord(text: string): [string, string] {
  const match = /^(\S*)\s?(.*)$/s.exec(text);
  return match === null ? ["", ""] : [match[1] ?? "", match[2] ?? ""];
}

/**
 * Whether the session's window is a real one that can be captured: over AT-SPI, or on macOS with
 * the real program; the stand-in's windows are on no screen.
 */
function capturesWindows(session: Session): boolean {
  if (session.backend === "atspi") return true;
  return process.platform === "darwin" && !session.program.endsWith("_macsim");
}

/** A text of a find command: /regex/flags, a JSON string, or a word. */
function patternArgument(text: string, usage: string): string | RegExp {
  const regex = /^\/(.+)\/([dgimsuy]*)$/s.exec(text);
  if (regex === null) return textArgument(text);
  try {
    return new RegExp(regex[1] ?? "", regex[2]);
  } catch {
    throw new UsageError(`${text} is not a regular expression; ${usage}`);
  }
}

/** The text of a set command: as typed, or decoded when typed as a JSON string. */
function textArgument(text: string): string {
  if (text.startsWith('"')) {
    try {
      const decoded: unknown = JSON.parse(text);
      if (typeof decoded === "string") return decoded;
    } catch {
      // Not a JSON string: taken as typed.
    }
  }
  return text;
}
