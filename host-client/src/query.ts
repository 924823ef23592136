// Finding elements in a snapshot by what they are (role, name, value) and what they offer, instead
// of by position.

import { refuse } from "./checks.js";
import { STRING_ATTRIBUTES, type ElementNode, type Handle, type Snapshot, type StringAttribute } from "./wire.js";

/** What an element must be; every field given must hold, an empty query finds every element. */
export interface ElementQuery {
  /** The role, exactly ("AXButton"). */
  readonly role?: string;
  /** The name: exactly this text, or text the expression finds something in. */
  readonly name?: string | RegExp;
  /** The value: exactly this text, or text the expression finds something in. */
  readonly value?: string | RegExp;
  /** Offers the press, or does not. */
  readonly pressable?: boolean;
  /** Offers some settable attribute (true), none (false), or that one. */
  readonly settable?: boolean | StringAttribute;
  readonly enabled?: boolean;
  /** Only below this element (its descendants, as the snapshot's children lists give them). */
  readonly within?: Handle;
}

const QUERY_KEYS = ["role", "name", "value", "pressable", "settable", "enabled", "within"];

/** Every element of the snapshot that the query describes, in the snapshot's order. */
export function findAll(snapshot: Snapshot, query: ElementQuery): ElementNode[] {
  checkQuery(query);
  const scope = query.within === undefined ? null : descendants(snapshot, query.within);
  return snapshot.nodes.filter((node) => (scope === null || scope.has(node.handle)) && matches(node, query));
}

/** The first element that the query describes, or undefined. */
export function find(snapshot: Snapshot, query: ElementQuery): ElementNode | undefined {
  return findAll(snapshot, query)[0];
}

function matches(node: ElementNode, query: ElementQuery): boolean {
  if (query.role !== undefined && node.role !== query.role) return false;
  if (query.name !== undefined && !textMatches(node.name, query.name)) return false;
  if (query.value !== undefined && !textMatches(node.value, query.value)) return false;
  if (query.pressable !== undefined && node.actions.length > 0 !== query.pressable) return false;
  if (query.enabled !== undefined && node.enabled !== query.enabled) return false;
  const settable: readonly StringAttribute[] = node.settableStringAttributes;
  if (query.settable === true && settable.length === 0) return false;
  if (query.settable === false && settable.length > 0) return false;
  if (typeof query.settable === "string" && !settable.includes(query.settable)) return false;
  return true;
}

/** Exact text, or a search (which, unlike test(), keeps no state between calls of a /g expression). */
function textMatches(text: string | null, wanted: string | RegExp): boolean {
  if (text === null) return false;
  return typeof wanted === "string" ? text === wanted : text.search(wanted) >= 0;
}

/** The handles below `root` by the children lists; empty when the root is not listed. */
function descendants(snapshot: Snapshot, root: Handle): Set<Handle> {
  const byHandle = new Map(snapshot.nodes.map((node) => [node.handle, node] as const));
  const found = new Set<Handle>();
  const next = [...(byHandle.get(root)?.children ?? [])];
  for (let handle = next.pop(); handle !== undefined; handle = next.pop()) {
    if (found.has(handle) || handle === root) continue;
    found.add(handle);
    next.push(...(byHandle.get(handle)?.children ?? []));
  }
  return found;
}

/** A query from JavaScript without types is checked, so that a misspelt key finds nothing silently. */
function checkQuery(query: unknown): void {
  if (typeof query !== "object" || query === null) throw refuse("find: the query is not an object", "find");
  const record = query as Record<string, unknown>;
  const unknown = Object.keys(record).filter((key) => !QUERY_KEYS.includes(key));
  if (unknown.length > 0) throw refuse(`find: unknown query key ${JSON.stringify(unknown[0])}`, "find");
  for (const key of ["role", "within"]) {
    if (record[key] !== undefined && typeof record[key] !== "string") throw refuse(`find: ${key} is not text`, "find");
  }
  for (const key of ["name", "value"]) {
    const wanted = record[key];
    if (wanted !== undefined && typeof wanted !== "string" && !(wanted instanceof RegExp)) {
      throw refuse(`find: ${key} is neither text nor a RegExp`, "find");
    }
  }
  for (const key of ["pressable", "enabled"]) {
    if (record[key] !== undefined && typeof record[key] !== "boolean")
      throw refuse(`find: ${key} is not a boolean`, "find");
  }
  const settable = record["settable"];
  if (
    settable !== undefined &&
    typeof settable !== "boolean" &&
    !(STRING_ATTRIBUTES as readonly unknown[]).includes(settable)
  ) {
    throw refuse("find: settable is neither a boolean nor AXValue or AXSelectedText", "find");
  }
}
