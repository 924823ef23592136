// What changed between two snapshots of one session. A session's handles name the same elements
// for its whole life, so an element is followed by its handle: the helper lists no element that
// appeared after its first snapshot, so an element in the later snapshot only is one that came back.

import type { ElementNode, Handle, Snapshot } from "./wire.js";

/** A field of an element that can change between observations. */
export type ElementField = "role" | "name" | "value" | "bounds" | "enabled" | "actions" | "settable" | "children";

export interface ElementChange {
  readonly handle: Handle;
  readonly before: ElementNode;
  readonly after: ElementNode;
  /** The fields that differ, in the order of ElementField. */
  readonly fields: readonly ElementField[];
}

export interface SnapshotDiff {
  /** Listed before, not after: gone, or not observable now. */
  readonly left: readonly ElementNode[];
  /** Listed after, not before: observable again. */
  readonly cameBack: readonly ElementNode[];
  /** Listed in both, with fields that differ. */
  readonly changed: readonly ElementChange[];
}

const FIELDS: readonly [ElementField, (node: ElementNode) => unknown][] = [
  ["role", (node) => node.role],
  ["name", (node) => node.name],
  ["value", (node) => node.value],
  ["bounds", (node) => node.bounds],
  ["enabled", (node) => node.enabled],
  ["actions", (node) => node.actions],
  ["settable", (node) => node.settableStringAttributes],
  ["children", (node) => node.children],
];

/** The differences from `before` to `after`, two snapshots of the same session. */
export function diff(before: Snapshot, after: Snapshot): SnapshotDiff {
  const earlier = new Map(before.nodes.map((node) => [node.handle, node] as const));
  const later = new Set(after.nodes.map((node) => node.handle));
  const changed: ElementChange[] = [];
  const cameBack: ElementNode[] = [];
  for (const node of after.nodes) {
    const old = earlier.get(node.handle);
    if (old === undefined) {
      cameBack.push(node);
      continue;
    }
    const fields = FIELDS.filter(([, read]) => !same(read(old), read(node))).map(([field]) => field);
    if (fields.length > 0) changed.push({ handle: node.handle, before: old, after: node, fields });
  }
  return { left: before.nodes.filter((node) => !later.has(node.handle)), cameBack, changed };
}

/** True when the diff holds no difference. */
export function isUnchanged(changes: SnapshotDiff): boolean {
  return changes.left.length === 0 && changes.cameBack.length === 0 && changes.changed.length === 0;
}

/** Equality of the JSON values an element holds: text, numbers, booleans, null, arrays, records. */
function same(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a) || Array.isArray(b)) {
    return Array.isArray(a) && Array.isArray(b) && a.length === b.length && a.every((item, i) => same(item, b[i]));
  }
  const keys = Object.keys(a);
  const record = b as Record<string, unknown>;
  return (
    keys.length === Object.keys(b).length && keys.every((key) => same((a as Record<string, unknown>)[key], record[key]))
  );
}
