// One window session: one helper process bound to one target window, and the conversation with it.
//
// Requests are written the moment they are made; the helper answers them one at a time in the
// order written, so answers are matched to the oldest unanswered request and checked against its
// id. The helper has no time-outs, so the client keeps one per request: when a deadline passes the
// helper is killed and every unanswered request fails. A helper that ends with requests unanswered
// is reported by how it ended: exit status 0 means it refused a line, anything else a crash.

import { spawn, type ChildProcess } from "node:child_process";
import type { Readable, Writable } from "node:stream";
import { checkHandle, checkRawLine, checkSetString, checkTarget, refuse } from "./checks.js";
import { describeExit, KivError, type Backend, type HelperExit, type KivErrorCode } from "./errors.js";
import { trackHelper, untrackHelper } from "./helpers.js";
import { backendOf, resolveProgram } from "./program.js";
import { captureWindow, findCaptureTool, type Capture } from "./capture.js";
import { confirmPress, confirmSet, type ConfirmedPress, type ConfirmedSet } from "./confirm.js";
import { toInspection, toSnapshot } from "./snapshot.js";
import { settleSnapshot, waitForSnapshot, type SettleOptions, type WaitOptions } from "./waiting.js";
import {
  checkResult,
  encodeRequest,
  parseResponse,
  toHumanInput,
  type Handle,
  type HumanInput,
  type Inspection,
  type Op,
  type PerformResult,
  type RequestBody,
  type Snapshot,
  type StringAttribute,
  type WireInspection,
  type WireResponse,
  type WireSnapshot,
} from "./wire.js";

/** The deadline of a request when neither the session nor the call sets one. */
export const DEFAULT_DEADLINE_MS = 10_000;
/** Bytes of helper standard error kept for error messages. */
const STDERR_KEPT = 4096;
/** The longest response line accepted; a snapshot of 512 long elements stays far below it. */
const MAX_RESPONSE_CHARS = 64 * 1024 * 1024;

export interface SessionOptions {
  /** Process id of the target application (1 to 2147483647). */
  readonly pid: number;
  /** Window number of the target window (1 to 4294967295). */
  readonly window: number;
  /** Path of kiv-computer-use; default: $KIV_COMPUTER_USE, else kiv-computer-use on the PATH. */
  readonly program?: string;
  /** Deadline of every request in milliseconds, unless the call gives its own; Infinity for none. */
  readonly deadlineMs?: number;
  /** Environment of the helper process; default: the host's. */
  readonly env?: NodeJS.ProcessEnv;
  /** Called with every line written to the helper and read from it, without its line feed. */
  readonly trace?: (direction: "sent" | "received", line: string) => void;
  /**
   * The capture program of capture(): default on macOS /usr/sbin/screencapture, elsewhere
   * kiv-x11-capture from $KIV_X11_CAPTURE, beside the program, or on the PATH.
   */
  readonly captureProgram?: string;
}

export interface RequestOptions {
  /** This request's deadline in milliseconds; Infinity for none. */
  readonly deadlineMs?: number;
}

export interface PerformOptions extends RequestOptions {
  /** Observe again after the action and report what changed (see ConfirmedPress, ConfirmedSet). */
  readonly confirm?: boolean;
}

export interface CaptureOptions extends RequestOptions {
  /** The snapshot whose window is captured; default the session's latest (a new one when none). */
  readonly snapshot?: Snapshot;
}

/**
 * open: requests are taken. closing: close() was called or a close was answered; no new requests.
 * closed: the helper answered close and exited. ended: the helper ended otherwise (killed after a
 * deadline, refused a line, crashed); the session must be reopened.
 */
export type SessionState = "open" | "closing" | "closed" | "ended";

export interface SessionEnd {
  /** How the session ended. */
  readonly reason: "closed" | "timeout" | "refused" | "crashed" | "killed" | "protocol";
  /** How the helper process ended. */
  readonly exit: HelperExit;
  /** What happened, in words. */
  readonly message: string;
}

/** What the helper answered to a raw line. */
export interface RawAnswer {
  readonly line: string;
  readonly response: WireResponse;
}

interface Pending {
  /** The id the answer must carry; undefined for a raw line whose id the client cannot tell. */
  readonly id: string | undefined;
  readonly label: string;
  readonly op: Op | "raw";
  readonly isClose: boolean;
  timer: NodeJS.Timeout | undefined;
  answer(response: WireResponse, line: string): void;
  fail(error: KivError): void;
}

/** A cause decided by the client (deadline, protocol fault, kill) before the helper has exited. */
interface ClientCause {
  readonly reason: "timeout" | "protocol" | "killed";
  readonly message: string;
}

export class Session {
  /** Process id of the helper. */
  readonly helperPid: number;
  /** The target window this session is bound to. */
  readonly target: { readonly pid: number; readonly window: number };
  /** The program the helper runs, as an absolute path. */
  readonly program: string;
  /** What answers beneath the program: "atspi" for the "-atspi" build, else "macos" (or its stand-in). */
  readonly backend: Backend;

  readonly #options: SessionOptions;
  readonly #child: ChildProcess;
  readonly #stdin: Writable;
  readonly #stdout: Readable;
  readonly #pending: Pending[] = [];
  #state: SessionState = "open";
  #end: SessionEnd | null = null;
  #cause: ClientCause | null = null;
  #nextId = 1;
  #buffer = "";
  #stderr = "";
  #waitingForExit = false;
  #closeAnswered = false;
  /** The latest snapshot answered, and every handle the session's snapshots have listed. */
  #latest: Snapshot | null = null;
  readonly #seen = new Set<Handle>();
  readonly #ended: Promise<SessionEnd>;
  #resolveEnded!: (end: SessionEnd) => void;

  /** Starts a helper for the target window; resolves once the process runs. */
  static async open(options: SessionOptions): Promise<Session> {
    checkTarget(options.pid, options.window);
    checkDeadline(options.deadlineMs, "open");
    const program = resolveProgram(options.program);
    const child = spawn(program, ["--stdio", "--pid", String(options.pid), "--window", String(options.window)], {
      stdio: ["pipe", "pipe", "pipe"],
      env: options.env ?? process.env,
      windowsHide: true,
    });
    await new Promise<void>((resolve, reject) => {
      child.once("spawn", resolve);
      child.once("error", (error: NodeJS.ErrnoException) => {
        reject(
          new KivError("client_program_not_found", `${program} could not be started: ${error.code ?? error.message}`, {
            op: "open",
          }),
        );
      });
    });
    return new Session(options, child, program);
  }

  private constructor(options: SessionOptions, child: ChildProcess, program: string) {
    this.#options = options;
    this.program = program;
    this.backend = backendOf(program);
    this.#child = child;
    if (child.pid === undefined || !child.stdin || !child.stdout || !child.stderr)
      throw new Error("helper started without its pipes");
    this.helperPid = child.pid;
    this.#stdin = child.stdin;
    this.#stdout = child.stdout;
    this.target = { pid: options.pid, window: options.window };
    this.#ended = new Promise((resolve) => (this.#resolveEnded = resolve));
    trackHelper(child);

    // A write to a helper that has gone fails with EPIPE; its exit is reported by "close" below.
    this.#stdin.on("error", () => {});
    this.#stdout.setEncoding("utf8");
    this.#stdout.on("data", (chunk: string) => this.#onData(chunk));
    child.stderr.setEncoding("utf8");
    child.stderr.on("data", (chunk: string) => {
      if (this.#stderr.length < STDERR_KEPT) this.#stderr += chunk.slice(0, STDERR_KEPT - this.#stderr.length);
    });
    child.on("error", () => {}); // a failed kill of a process that has already gone
    child.on("close", (status: number | null, signal: NodeJS.Signals | null) => this.#onExit({ status, signal }));
    this.#updateRef();
  }

  /**
   * Settles when the helper has exited, with how the session ended; never rejects. Asking for it
   * keeps the host running until then (an idle session alone does not keep the host running).
   */
  get ended(): Promise<SessionEnd> {
    if (this.#end === null && !this.#waitingForExit) {
      this.#waitingForExit = true;
      this.#updateRef();
    }
    return this.#ended;
  }

  get state(): SessionState {
    return this.#state;
  }

  /** How the session ended, once it has; null while the helper runs. */
  get end(): SessionEnd | null {
    return this.#end;
  }

  /** The latest snapshot this session answered; null before the first. */
  get lastSnapshot(): Snapshot | null {
    return this.#latest;
  }

  /**
   * Walks the window's tree on the first call; observes every registered element again. The helper
   * never adds elements after its first snapshot: refresh() gives a new helper for those.
   */
  async snapshot(options?: RequestOptions): Promise<Snapshot> {
    return this.#request({ op: "snapshot" }, options, (result) => {
      const wire = result as WireSnapshot;
      for (const node of wire.nodes) this.#seen.add(node.handle);
      this.#latest = toSnapshot(wire, this.#seen);
      return this.#latest;
    });
  }

  /** Observes one element again; a perform on it is possible once more afterwards. */
  async inspect(handle: Handle, options?: RequestOptions): Promise<Inspection> {
    checkHandle(handle, "inspect");
    return this.#request({ op: "inspect", handle }, options, (result) =>
      toInspection(result as WireInspection, this.#latest),
    );
  }

  /**
   * Presses an element ("AXPress") after the helper has checked it is still the one observed. With
   * `confirm`, then takes a snapshot and reports what changed since the latest one before it.
   */
  async press(handle: Handle, options: PerformOptions & { readonly confirm: true }): Promise<ConfirmedPress>;
  async press(handle: Handle, options?: PerformOptions): Promise<PerformResult>;
  async press(handle: Handle, options?: PerformOptions): Promise<PerformResult | ConfirmedPress> {
    checkHandle(handle, "perform");
    const before = this.#latest;
    const operation = { kind: "action", action: "AXPress" } as const;
    const result = await this.#request({ op: "perform", handle, operation }, options, (r) => r as PerformResult);
    return options?.confirm === true ? confirmPress(result, before, () => this.snapshot(options)) : result;
  }

  /**
   * Sets "AXValue" or "AXSelectedText" of an element to a text of at most 2000 UTF-16 units. With
   * `confirm`, then observes the element again (an inspect) and compares its value with the text.
   */
  async setString(
    handle: Handle,
    attribute: StringAttribute,
    text: string,
    options: PerformOptions & { readonly confirm: true },
  ): Promise<ConfirmedSet>;
  async setString(
    handle: Handle,
    attribute: StringAttribute,
    text: string,
    options?: PerformOptions,
  ): Promise<PerformResult>;
  async setString(
    handle: Handle,
    attribute: StringAttribute,
    text: string,
    options?: PerformOptions,
  ): Promise<PerformResult | ConfirmedSet> {
    checkHandle(handle, "perform");
    checkSetString(attribute, text);
    const operation = { kind: "set_string", attribute, text } as const;
    const result = await this.#request({ op: "perform", handle, operation }, options, (r) => r as PerformResult);
    if (options?.confirm !== true) return result;
    return confirmSet(result, attribute, text, () => this.inspect(handle, options));
  }

  /** The moment of the user's most recent input event on this machine, and how long ago it was. */
  async humanInput(options?: RequestOptions): Promise<HumanInput> {
    return this.#request({ op: "human_input" }, options, (result) =>
      toHumanInput(result as { last_input_ms: number | null }),
    );
  }

  /**
   * True when the user touched the machine within the last `ms` milliseconds, for a host that
   * yields to its user; false when not, or when the system gives no time of the last input.
   */
  async userActiveWithin(ms: number, options?: RequestOptions): Promise<boolean> {
    if (typeof ms !== "number" || !(ms >= 0)) {
      throw refuse(`human_input: ${String(ms)} is not a number of milliseconds, 0 or more`, "human_input");
    }
    const { idleMs } = await this.humanInput(options);
    return idleMs !== null && idleMs <= ms;
  }

  /**
   * Takes snapshots until `predicate` holds for one, which it gives; `intervalMs` apart (default
   * 100), for at most `timeoutMs` in all (default the session's deadline). Running out fails with
   * client_wait_timeout, which carries the last snapshot; the session stays open.
   */
  async waitFor(predicate: (snapshot: Snapshot) => boolean, options: WaitOptions = {}): Promise<Snapshot> {
    return waitForSnapshot(() => this.snapshot(), predicate, options, this.#options.deadlineMs ?? DEFAULT_DEADLINE_MS);
  }

  /**
   * Takes snapshots `quietMs` apart (default 250) until two in a row are equal, and gives the later
   * one: the window has settled. Bounded by `timeoutMs` as waitFor is.
   */
  async settle(options: SettleOptions = {}): Promise<Snapshot> {
    return settleSnapshot(() => this.snapshot(), options, this.#options.deadlineMs ?? DEFAULT_DEADLINE_MS);
  }

  /**
   * A picture of the window: its area of the screen (X11), or the window itself (macOS), with the
   * rectangle it shows in the elements' coordinates. Fails with client_capture_failed.
   */
  async capture(options: CaptureOptions = {}): Promise<Capture> {
    const snapshot = options.snapshot ?? this.#latest ?? (await this.snapshot(options));
    return captureWindow({
      bounds: snapshot.windowBounds,
      pid: this.target.pid,
      window: this.target.window,
      program: findCaptureTool(this.#options.captureProgram, this.program),
      deadlineMs: requestDeadline(options, this.#options.deadlineMs, "capture"),
      env: this.#options.env ?? process.env,
      platform: process.platform,
    });
  }

  /**
   * Closes this session, opens a new helper on the same window with the same options, and takes its
   * first snapshot, which lists the elements there now, those that appeared since included. The new
   * session's handles are new: this one's mean nothing to it.
   */
  async refresh(options?: RequestOptions): Promise<{ session: Session; snapshot: Snapshot }> {
    await this.close(options);
    const session = await Session.open(this.#options);
    try {
      return { session, snapshot: await session.snapshot(options) };
    } catch (error) {
      session.kill();
      throw error;
    }
  }

  /**
   * Writes one line as it is, without any check but that it is one line, and gives the helper's
   * answer. A line the helper refuses ends the conversation: the promise then fails with
   * client_helper_refused, and so does every request written after it.
   */
  async raw(line: string, options?: RequestOptions): Promise<RawAnswer> {
    checkRawLine(line);
    this.#checkOpen("raw");
    const deadline = requestDeadline(options, this.#options.deadlineMs, "raw");
    const { id, op } = peekRequest(line);
    return new Promise<RawAnswer>((resolve, reject) => {
      this.#enqueue(
        line + "\n",
        {
          id,
          label:
            id === undefined
              ? `the raw line ${JSON.stringify(line.length > 40 ? line.slice(0, 37) + "..." : line)}`
              : `request ${id} (raw)`,
          op: "raw",
          isClose: op === "close",
          timer: undefined,
          answer: (response, text) => resolve({ line: text, response }),
          fail: reject,
        },
        deadline,
      );
    });
  }

  /**
   * Ends the conversation: answers to earlier requests still arrive, then the helper answers close
   * and exits. Resolves once the helper has exited, however it ended (`end` tells how); a second
   * call waits for the same end.
   */
  async close(options?: RequestOptions): Promise<void> {
    if (this.#state !== "open") {
      await this.ended;
      return;
    }
    const deadline = requestDeadline(options, this.#options.deadlineMs, "close");
    this.#waitingForExit = true;
    const answered = this.#request({ op: "close" }, { deadlineMs: deadline }, () => undefined);
    this.#state = "closing";
    this.#stdin.end();
    try {
      await answered;
    } catch {
      // The helper is gone or being killed; `end` says how.
    }
    // The helper exits right after its answer; one that does not is killed at the deadline.
    const timer = Number.isFinite(deadline) ? setTimeout(() => this.#child.kill("SIGKILL"), deadline) : undefined;
    await this.#ended;
    clearTimeout(timer);
  }

  /** Kills the helper at once; every unanswered request fails with client_session_closed. */
  kill(): void {
    if (this.#end !== null) return;
    this.#abort(
      { reason: "killed", message: "the session was killed by its host" },
      "client_session_closed",
      () => "the session was killed by its host",
    );
  }

  /** Starts a new helper for the same window with the same options; kills this one if it still runs. */
  async reopen(): Promise<Session> {
    this.kill();
    return Session.open(this.#options);
  }

  #request<T>(body: RequestBody, options: RequestOptions | undefined, convert: (result: unknown) => T): Promise<T> {
    this.#checkOpen(body.op);
    const deadline = requestDeadline(options, this.#options.deadlineMs, body.op);
    const id = `k${this.#nextId++}`;
    const op = body.op;
    return new Promise<T>((resolve, reject) => {
      this.#enqueue(
        encodeRequest(body, id),
        {
          id,
          label: `request ${id} (${op})`,
          op,
          isClose: op === "close",
          timer: undefined,
          answer: (response) => {
            if (!response.ok) {
              reject(KivError.fromWire(response.code, id, op, this.backend));
              return;
            }
            const fault = checkResult(op, response.result);
            if (fault !== null) {
              const message = this.#protocolFault(`an answer to request ${id} that is not a ${op} result (${fault})`);
              reject(
                new KivError("client_protocol_error", `request ${id} (${op}) failed: ${message}`, {
                  requestId: id,
                  op,
                }),
              );
              return;
            }
            resolve(convert(response.result));
          },
          fail: reject,
        },
        deadline,
      );
    });
  }

  #checkOpen(op: string): void {
    if (this.#state === "open") return;
    const why =
      this.#state === "closing"
        ? "the session is closing"
        : this.#state === "closed"
          ? "the session was closed"
          : `the session has ended: ${this.#end?.message ?? this.#cause?.message ?? "its helper is gone"}; ` +
            "open a new one (reopen()): a new helper starts with no handles";
    throw new KivError("client_session_closed", `${op}: nothing was sent; ${why}`, { op });
  }

  #enqueue(line: string, pending: Pending, deadline: number): void {
    this.#pending.push(pending);
    if (Number.isFinite(deadline)) pending.timer = setTimeout(() => this.#expire(pending, deadline), deadline);
    this.#updateRef();
    this.#options.trace?.("sent", line.slice(0, -1));
    this.#stdin.write(line);
  }

  #onData(chunk: string): void {
    this.#buffer += chunk;
    let newline: number;
    while (this.#end === null && this.#cause === null && (newline = this.#buffer.indexOf("\n")) >= 0) {
      const line = this.#buffer.slice(0, newline);
      this.#buffer = this.#buffer.slice(newline + 1);
      this.#onLine(line);
    }
    if (this.#buffer.length > MAX_RESPONSE_CHARS)
      this.#protocolFault(`a response line longer than ${MAX_RESPONSE_CHARS} characters`);
  }

  #onLine(line: string): void {
    this.#options.trace?.("received", line);
    const pending = this.#pending[0];
    if (pending === undefined) {
      this.#protocolFault("a line that answers no request");
      return;
    }
    const response = parseResponse(line);
    if (typeof response === "string") {
      this.#protocolFault(`${response} where the answer to ${pending.label} was due`);
      return;
    }
    if (pending.id !== undefined && response.request !== pending.id) {
      this.#protocolFault(
        `an answer to request ${JSON.stringify(response.request)} where the answer to ${pending.label} was due`,
      );
      return;
    }
    this.#pending.shift();
    clearTimeout(pending.timer);
    // After close is answered the helper reads nothing more: later requests cannot be answered.
    if (pending.isClose && response.ok) {
      this.#closeAnswered = true;
      if (this.#state === "open") this.#state = "closing";
    }
    pending.answer(response, line);
    this.#updateRef();
  }

  #expire(pending: Pending, deadline: number): void {
    if (!this.#pending.includes(pending)) return;
    const message = `${pending.label} got no answer within ${deadline} ms; the helper was killed`;
    this.#abort({ reason: "timeout", message }, "client_timeout", (other) =>
      other === pending
        ? `${message}; open a new session (reopen()): a new helper starts with no handles`
        : `${other.label} was not answered: ${pending.label} passed its deadline and the helper was killed`,
    );
  }

  /** Kills a helper that broke the protocol; gives the message that says how. */
  #protocolFault(what: string): string {
    const message = `the helper wrote ${what}; it was killed`;
    this.#abort(
      { reason: "protocol", message },
      "client_protocol_error",
      (other) => `${other.label} failed: ${message}`,
    );
    return message;
  }

  /** Kills the helper for a cause of the client's and fails every unanswered request at once. */
  #abort(cause: ClientCause, code: KivErrorCode, messageFor: (pending: Pending) => string): void {
    if (this.#cause !== null || this.#end !== null) return;
    this.#cause = cause;
    if (this.#state === "open" || this.#state === "closing") this.#state = "ended";
    this.#child.kill("SIGKILL");
    this.#failAll((pending) => new KivError(code, messageFor(pending), { requestId: pending.id, op: pending.op }));
  }

  #onExit(exit: HelperExit): void {
    untrackHelper(this.#child);
    const end = this.#describeEnd(exit);
    const [first] = this.#pending;
    if (first !== undefined) {
      const how = describeExit(exit);
      if (end.reason === "refused") {
        this.#failAll(
          (pending) =>
            new KivError(
              "client_helper_refused",
              pending === first
                ? `the helper ended the conversation without answering ${first.label}: it refused that line (${how})`
                : `${pending.label} was not answered: the helper refused an earlier line (${first.label}) ` +
                    "and ended the conversation",
              { requestId: pending.id, op: pending.op, exit },
            ),
        );
      } else if (end.reason === "closed") {
        this.#failAll(
          (pending) =>
            new KivError("client_session_closed", `${pending.label} was not read: the helper had answered close`, {
              requestId: pending.id,
              op: pending.op,
              exit,
            }),
        );
      } else {
        this.#failAll(
          (pending) =>
            new KivError(
              "client_helper_crashed",
              pending === first
                ? `the helper crashed before answering ${first.label}: it ended with ${how}${this.#whatItWrote()}`
                : `${pending.label} was not answered: the helper crashed (${how})`,
              { requestId: pending.id, op: pending.op, exit },
            ),
        );
      }
    }
    this.#state = end.reason === "closed" ? "closed" : "ended";
    this.#end = end;
    this.#waitingForExit = false;
    this.#updateRef();
    this.#resolveEnded(end);
  }

  #describeEnd(exit: HelperExit): SessionEnd {
    if (this.#cause !== null) return { ...this.#cause, exit };
    const how = describeExit(exit);
    if (exit.status === 0 && this.#closeAnswered) {
      return { reason: "closed", exit, message: "the helper answered close and exited" };
    }
    if (exit.status === 0) {
      const first = this.#pending[0];
      const message =
        first === undefined
          ? `the helper ended the conversation unasked (${how})`
          : `the helper refused ${first.label} and ended the conversation (${how})`;
      return { reason: "refused", exit, message };
    }
    return { reason: "crashed", exit, message: `the helper ended with ${how}${this.#whatItWrote()}` };
  }

  /** The helper's standard error, for a message: what runs beneath the program reports faults there. */
  #whatItWrote(): string {
    const text = this.#stderr.trim();
    return text === "" ? "" : `; it wrote: ${text}`;
  }

  #failAll(errorFor: (pending: Pending) => KivError): void {
    const pending = this.#pending.splice(0);
    for (const entry of pending) {
      clearTimeout(entry.timer);
      entry.fail(errorFor(entry));
    }
  }

  /** The helper keeps the host's event loop alive only while the host waits for it. */
  #updateRef(): void {
    const busy = this.#end === null && (this.#pending.length > 0 || this.#waitingForExit);
    for (const handle of [this.#child, this.#stdout, this.#child.stderr, this.#stdin] as unknown[]) {
      const refable = handle as { ref?: () => void; unref?: () => void } | null;
      if (busy) refable?.ref?.();
      else refable?.unref?.();
    }
  }
}

/** Opens a window session; see Session.open. */
export function openSession(options: SessionOptions): Promise<Session> {
  return Session.open(options);
}

function checkDeadline(deadline: unknown, op: string): void {
  if (deadline === undefined) return;
  if (typeof deadline !== "number" || Number.isNaN(deadline) || deadline <= 0) {
    throw refuse(
      `${op}: a deadline must be a number of milliseconds greater than 0, or Infinity; got ${String(deadline)}`,
      op,
    );
  }
}

/** The deadline of one request; a deadline beyond what a timer can hold counts as none. */
function requestDeadline(options: RequestOptions | undefined, sessionDeadline: number | undefined, op: string): number {
  const deadline = options?.deadlineMs ?? sessionDeadline ?? DEFAULT_DEADLINE_MS;
  checkDeadline(deadline, op);
  return deadline > 0x7fffffff ? Infinity : deadline;
}

/** The op and request id of a raw line, where the line is a request the client can read. */
function peekRequest(line: string): { id: string | undefined; op: string | undefined } {
  try {
    const value: unknown = JSON.parse(line);
    if (Array.isArray(value)) {
      return {
        op: typeof value[0] === "string" ? value[0] : undefined,
        id: typeof value[1] === "string" ? value[1] : undefined,
      };
    }
    if (typeof value === "object" && value !== null) {
      const record = value as Record<string, unknown>;
      return {
        op: typeof record["op"] === "string" ? record["op"] : undefined,
        id: typeof record["request"] === "string" ? record["request"] : undefined,
      };
    }
  } catch {
    // Not JSON: the helper will refuse it; the answer, if any, is matched by its order alone.
  }
  return { id: undefined, op: undefined };
}
