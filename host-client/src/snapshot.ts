// What the client adds to what the helper observed: every element's bounds relative to the window,
// the window's bounds, whether the walk's cap may have cut the tree, and the elements that no
// listed parent lists. The helper's own fields stay exactly as it wrote them.

import type {
  Bounds,
  ElementNode,
  Handle,
  Inspection,
  Snapshot,
  WireInspection,
  WireNode,
  WireSnapshot,
} from "./wire.js";

/** The most elements the helper's walk registers for a window. */
export const MAX_NODES = 512;

const NO_BOUNDS: Bounds = { height: 0, width: 0, x: 0, y: 0 };

/**
 * The snapshot as the client gives it. `seen` holds every handle that the session's snapshots have
 * listed so far, this one's included: the walk registers at most 512, so 512 seen means the cap.
 */
export function toSnapshot(wire: WireSnapshot, seen: ReadonlySet<Handle>): Snapshot {
  const windowBounds = wire.nodes[0]?.bounds ?? NO_BOUNDS;
  const listed = new Set<Handle>();
  for (const node of wire.nodes) for (const child of node.children) listed.add(child);
  return {
    nodes: wire.nodes.map((node) => withWindowBounds(node, windowBounds)),
    pid: wire.pid,
    window: wire.window,
    windowBounds,
    atNodeLimit: seen.size >= MAX_NODES,
    orphans: wire.nodes.slice(1).flatMap((node) => (listed.has(node.handle) ? [] : [node.handle])),
  };
}

/**
 * The inspect as the client gives it: the element's bounds relative to the window's place in
 * `latest` (the session's latest snapshot), or to its own place when it is the window.
 */
export function toInspection(wire: WireInspection, latest: Snapshot | null): Inspection {
  const isWindow = latest === null || latest.nodes[0]?.handle === wire.node.handle;
  const windowBounds = isWindow ? wire.node.bounds : latest.windowBounds;
  return { node: withWindowBounds(wire.node, windowBounds), pid: wire.pid, window: wire.window };
}

function withWindowBounds(node: WireNode, window: Bounds): ElementNode {
  const b = node.bounds;
  const none = b.x === 0 && b.y === 0 && b.width === 0 && b.height === 0;
  const boundsInWindow = none ? NO_BOUNDS : { height: b.height, width: b.width, x: b.x - window.x, y: b.y - window.y };
  return { ...node, boundsInWindow };
}
