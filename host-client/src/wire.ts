// The line protocol as text: the request lines the client writes, the response lines it reads, and
// the exact shapes of the result objects. Responses are checked against these shapes as they are
// read, so a host never receives an object that its types do not describe.

import { isWireErrorCode, type WireErrorCode } from "./errors.js";

declare const handleBrand: unique symbol;
/** An element handle from a snapshot: a lowercase version-4 UUID, valid for the life of its helper. */
export type Handle = string & { readonly [handleBrand]: true };

/** The string attributes that a perform can set. */
export type StringAttribute = "AXValue" | "AXSelectedText";
export const STRING_ATTRIBUTES: readonly StringAttribute[] = ["AXValue", "AXSelectedText"];

/** An element's rectangle in screen coordinates; all four 0 when the element reports none. */
export interface Bounds {
  readonly height: number;
  readonly width: number;
  readonly x: number;
  readonly y: number;
}

/** One element as the helper writes it in a snapshot or an inspect. */
export interface WireNode {
  /** ["AXPress"] when the element can be pressed now, otherwise empty. */
  readonly actions: readonly [] | readonly ["AXPress"];
  readonly bounds: Bounds;
  /** The handles of the children observed with it, in walk order. */
  readonly children: readonly Handle[];
  readonly enabled: boolean;
  /** Always empty. */
  readonly focusRequired: readonly [];
  readonly handle: Handle;
  readonly name: string | null;
  readonly role: string;
  /** The string attributes that can be set now, "AXValue" before "AXSelectedText". */
  readonly settableStringAttributes:
    readonly [] | readonly ["AXValue"] | readonly ["AXSelectedText"] | readonly ["AXValue", "AXSelectedText"];
  readonly value: string | null;
}

/** One element as a snapshot lists it, or as an inspect observes it again. */
export interface ElementNode extends WireNode {
  /**
   * The bounds relative to the window: the window element's top-left corner is 0, 0 (an inspect
   * takes the window's place from the session's latest snapshot). All four 0 where `bounds` are.
   */
  readonly boundsInWindow: Bounds;
}

/** A snapshot as the helper writes it. */
export interface WireSnapshot {
  readonly nodes: readonly WireNode[];
  readonly pid: number;
  readonly window: string;
}

/** The result of a snapshot: the observable elements, the window element first. */
export interface Snapshot {
  readonly nodes: readonly ElementNode[];
  readonly pid: number;
  /** The window id in decimal, as the helper writes it. */
  readonly window: string;
  /** The window element's bounds on the screen; all four 0 when the snapshot lists no element. */
  readonly windowBounds: Bounds;
  /**
   * True once the session has seen 512 elements, the most that the helper's walk takes: the window
   * may hold more than it lists.
   */
  readonly atNodeLimit: boolean;
  /**
   * Elements listed, apart from the window, that no listed element has among its children: their
   * parent could not be observed this time.
   */
  readonly orphans: readonly Handle[];
}

/** An inspect as the helper writes it. */
export interface WireInspection {
  readonly node: WireNode;
  readonly pid: number;
  readonly window: string;
}

/** The result of an inspect. */
export interface Inspection {
  readonly node: ElementNode;
  readonly pid: number;
  readonly window: string;
}

/** The result of a perform that reached the target: whether the accessibility call succeeded. */
export interface PerformResult {
  readonly outcome: "dispatched" | "lost";
}

/** The result of human_input. */
export interface HumanInput {
  /** The moment of the user's last input event, or null when the system gives no trustworthy time. */
  readonly lastInput: Date | null;
  /** The same moment in milliseconds since the Unix epoch, with its fraction, as the helper wrote it. */
  readonly lastInputMs: number | null;
  /** How long before the answer arrived that was, in milliseconds (at least 0); null when unknown. */
  readonly idleMs: number | null;
}

export type PerformOperation =
  | { readonly kind: "action"; readonly action: "AXPress" }
  | { readonly kind: "set_string"; readonly attribute: StringAttribute; readonly text: string };

/** A request the client writes; the request id is added when it is sent. */
export type RequestBody =
  | { readonly op: "snapshot" }
  | { readonly op: "human_input" }
  | { readonly op: "close" }
  | { readonly op: "inspect"; readonly handle: Handle }
  | { readonly op: "perform"; readonly handle: Handle; readonly operation: PerformOperation };

export type Op = RequestBody["op"];

/** A response line as read, before it is matched to its request. */
export type WireResponse =
  | { readonly ok: true; readonly request: string; readonly result: unknown }
  | { readonly ok: false; readonly request: string; readonly code: WireErrorCode };

export function encodeRequest(body: RequestBody, requestId: string): string {
  return JSON.stringify({ ...body, request: requestId }) + "\n";
}

/** Parses one response line; gives a description of the fault for anything that is not a response. */
export function parseResponse(line: string): WireResponse | string {
  let value: unknown;
  try {
    value = JSON.parse(line);
  } catch {
    return "a line that is not JSON";
  }
  if (!isRecord(value) || typeof value["request"] !== "string" || typeof value["ok"] !== "boolean") {
    return "a line that is not a response object";
  }
  const request = value["request"];
  if (value["ok"]) {
    if (!hasExactKeys(value, ["ok", "request", "result"])) return "a success response with other keys";
    return { ok: true, request, result: value["result"] };
  }
  if (!hasExactKeys(value, ["code", "ok", "request"]) || !isWireErrorCode(value["code"])) {
    return "an error response without one of the five codes";
  }
  return { ok: false, request, code: value["code"] };
}

/** Checks a result against the shape of its op; gives a description of the fault, or null. */
export function checkResult(op: Op, result: unknown): string | null {
  switch (op) {
    case "snapshot":
      if (!isRecord(result) || !hasExactKeys(result, ["nodes", "pid", "window"]))
        return "snapshot: not {nodes, pid, window}";
      if (!Array.isArray(result["nodes"])) return "snapshot: nodes is not an array";
      for (const node of result["nodes"]) {
        const fault = checkNode(node);
        if (fault !== null) return `snapshot: ${fault}`;
      }
      return checkIds(result);
    case "inspect":
      if (!isRecord(result) || !hasExactKeys(result, ["node", "pid", "window"]))
        return "inspect: not {node, pid, window}";
      return checkNode(result["node"]) ?? checkIds(result);
    case "perform":
      if (!isRecord(result) || !hasExactKeys(result, ["outcome"])) return "perform: not {outcome}";
      return result["outcome"] === "dispatched" || result["outcome"] === "lost" ? null : "perform: unknown outcome";
    case "human_input":
      if (!isRecord(result) || !hasExactKeys(result, ["last_input_ms"])) return "human_input: not {last_input_ms}";
      return result["last_input_ms"] === null || Number.isFinite(result["last_input_ms"])
        ? null
        : "human_input: last_input_ms is neither a number nor null";
    case "close":
      return isRecord(result) && Object.keys(result).length === 0 ? null : "close: not the empty object";
  }
}

/** The answer to human_input, with the idle time as this process's clock gives it at `now`. */
export function toHumanInput(result: { last_input_ms: number | null }, now = Date.now()): HumanInput {
  const ms = result.last_input_ms;
  if (ms === null) return { lastInput: null, lastInputMs: null, idleMs: null };
  return { lastInput: new Date(ms), lastInputMs: ms, idleMs: Math.max(now - ms, 0) };
}

const HANDLE_SHAPE = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

/** True for text in the shape of the helper's handles (lowercase 8-4-4-4-12, version 4). */
export function isHandle(value: unknown): value is Handle {
  return typeof value === "string" && HANDLE_SHAPE.test(value);
}

function checkNode(node: unknown): string | null {
  if (!isRecord(node)) return "an element that is not an object";
  const keys = [
    "actions",
    "bounds",
    "children",
    "enabled",
    "focusRequired",
    "handle",
    "name",
    "role",
    "settableStringAttributes",
    "value",
  ];
  if (!hasExactKeys(node, keys)) return "an element without exactly its ten keys";
  const actions = node["actions"];
  if (!Array.isArray(actions) || !(actions.length === 0 || (actions.length === 1 && actions[0] === "AXPress"))) {
    return 'an element whose actions are neither [] nor ["AXPress"]';
  }
  const bounds = node["bounds"];
  if (
    !isRecord(bounds) ||
    !hasExactKeys(bounds, ["height", "width", "x", "y"]) ||
    !Object.values(bounds).every(Number.isFinite)
  ) {
    return "an element without finite bounds";
  }
  const children = node["children"];
  if (!Array.isArray(children) || !children.every(isHandle)) return "an element whose children are not handles";
  if (typeof node["enabled"] !== "boolean") return "an element whose enabled is not a boolean";
  const focus = node["focusRequired"];
  if (!Array.isArray(focus) || focus.length !== 0) return "an element whose focusRequired is not empty";
  if (!isHandle(node["handle"])) return "an element without a handle";
  if (!isNullableString(node["name"]) || !isNullableString(node["value"]))
    return "an element whose name or value is not text or null";
  if (typeof node["role"] !== "string") return "an element without a role";
  const settable = node["settableStringAttributes"];
  const settableText = Array.isArray(settable) ? settable.join(",") : null;
  if (settableText === null || !["", "AXValue", "AXSelectedText", "AXValue,AXSelectedText"].includes(settableText)) {
    return "an element whose settable attributes are not a subset of AXValue, AXSelectedText";
  }
  return null;
}

function checkIds(result: Record<string, unknown>): string | null {
  return Number.isSafeInteger(result["pid"]) &&
    typeof result["window"] === "string" &&
    /^[0-9]+$/.test(result["window"])
    ? null
    : "pid is not an integer or window is not decimal text";
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function isNullableString(value: unknown): boolean {
  return value === null || typeof value === "string";
}

function hasExactKeys(value: Record<string, unknown>, keys: readonly string[]): boolean {
  const own = Object.keys(value);
  return own.length === keys.length && keys.every((key) => Object.hasOwn(value, key));
}
