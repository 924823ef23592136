// Confirming that an action took effect: the element, or the window, is observed again after it.
// A write that reports success and changed nothing is then seen as such. Observing again gives the
// element a new observation, so a perform on it is possible again afterwards.

import { diff, type SnapshotDiff } from "./diff.js";
import { KivError } from "./errors.js";
import type { ElementNode, Inspection, PerformResult, Snapshot, StringAttribute } from "./wire.js";

const NO_CHANGES: SnapshotDiff = { left: [], cameBack: [], changed: [] };

/** The most UTF-16 code units of a value that the helper reads back. */
export const VALUE_READ_UNITS = 1024;

/** A press, and what changed in the window meanwhile. */
export interface ConfirmedPress extends PerformResult {
  /** The session's latest snapshot before the press; null when there was none. */
  readonly before: Snapshot | null;
  /** A snapshot taken after the press; null when the window could no longer be observed (it closed). */
  readonly after: Snapshot | null;
  /** From `before` to `after` (everything left when the window closed); empty without `before`. */
  readonly changes: SnapshotDiff;
}

/** A set, and the value read back. */
export interface ConfirmedSet extends PerformResult {
  /** The element observed again after the set; null when it could no longer be observed. */
  readonly node: ElementNode | null;
  /** Its value now (at most its first 1024 UTF-16 code units); null when none. */
  readonly value: string | null;
  /**
   * AXValue: the value is the text set (its first 1024 code units for a longer text, a surrogate
   * pair cut there read as U+FFFD);
   * AXSelectedText: the text now appears in the value.
   */
  readonly confirmed: boolean;
}

/** The press's result with a new snapshot; a window that cannot be observed any more closed. */
export async function confirmPress(
  result: PerformResult,
  before: Snapshot | null,
  take: () => Promise<Snapshot>,
): Promise<ConfirmedPress> {
  const after = await take().catch((error: unknown) => {
    if (error instanceof KivError && error.code === "computer_observation_stale") return null;
    throw error;
  });
  const changes = before === null ? NO_CHANGES : diff(before, after ?? { ...before, nodes: [], orphans: [] });
  return { outcome: result.outcome, before, after, changes };
}

/** The set's result with the element observed again and its value compared with the text. */
export async function confirmSet(
  result: PerformResult,
  attribute: StringAttribute,
  text: string,
  inspect: () => Promise<Inspection>,
): Promise<ConfirmedSet> {
  const inspection = await inspect().catch((error: unknown) => {
    if (error instanceof KivError && error.code === "computer_observation_stale") return null;
    throw error;
  });
  const node = inspection?.node ?? null;
  const value = node?.value ?? null;
  return { outcome: result.outcome, node, value, confirmed: value !== null && holds(value, attribute, text) };
}

function holds(value: string, attribute: StringAttribute, text: string): boolean {
  if (attribute === "AXSelectedText") return value.includes(text);
  return value === readBack(text);
}

/**
 * The text as the helper reads it back: its first 1024 code units, where a surrogate pair cut in two
 * leaves a lone first half, which the helper turns into U+FFFD. (A text sent has no lone half.)
 */
function readBack(text: string): string {
  if (text.length <= VALUE_READ_UNITS) return text;
  const cut = text.slice(0, VALUE_READ_UNITS);
  const last = cut.charCodeAt(VALUE_READ_UNITS - 1);
  return last >= 0xd800 && last <= 0xdbff ? `${cut.slice(0, -1)}\ufffd` : cut;
}
