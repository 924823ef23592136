// Waiting for the window instead of sleeping: snapshots taken one after another until a condition
// holds, each wait bounded. A wait that runs out fails with client_wait_timeout, which carries the
// last snapshot taken, and leaves the session open: a snapshot still in flight then goes on under
// its own request deadline (and only a helper that lets that pass is killed, as for any request).

import { refuse } from "./checks.js";
import { diff, isUnchanged } from "./diff.js";
import { KivError } from "./errors.js";
import type { Snapshot } from "./wire.js";

export interface WaitOptions {
  /** How long the wait may take in all, in milliseconds; default the session's deadline; Infinity for none. */
  readonly timeoutMs?: number;
  /** The pause between one snapshot's answer and the next request, in milliseconds; default 100. */
  readonly intervalMs?: number;
}

export interface SettleOptions {
  /** How long the window must stay unchanged: the pause between the two snapshots compared; default 250. */
  readonly quietMs?: number;
  /** How long the wait may take in all, in milliseconds; default the session's deadline; Infinity for none. */
  readonly timeoutMs?: number;
}

export const DEFAULT_INTERVAL_MS = 100;
export const DEFAULT_QUIET_MS = 250;

/** Takes snapshots until `predicate` holds for one, which it gives. */
export function waitForSnapshot(
  take: () => Promise<Snapshot>,
  predicate: (snapshot: Snapshot) => boolean,
  options: WaitOptions,
  defaultTimeoutMs: number,
): Promise<Snapshot> {
  if (typeof predicate !== "function") throw refuse("wait_for: the condition is not a function", "wait_for");
  const timeoutMs = checkedTime(options.timeoutMs, defaultTimeoutMs, "wait_for", "timeoutMs", false);
  const intervalMs = checkedTime(options.intervalMs, DEFAULT_INTERVAL_MS, "wait_for", "intervalMs", true);
  return poll(take, (snapshot) => predicate(snapshot), timeoutMs, intervalMs, "wait_for", "the condition did not hold");
}

/** Takes snapshots `quietMs` apart until two in a row are equal; gives the later one. */
export function settleSnapshot(
  take: () => Promise<Snapshot>,
  options: SettleOptions,
  defaultTimeoutMs: number,
): Promise<Snapshot> {
  const timeoutMs = checkedTime(options.timeoutMs, defaultTimeoutMs, "settle", "timeoutMs", false);
  const quietMs = checkedTime(options.quietMs, DEFAULT_QUIET_MS, "settle", "quietMs", true);
  let previous: Snapshot | null = null;
  const quiet = (snapshot: Snapshot): boolean => {
    const settled = previous !== null && isUnchanged(diff(previous, snapshot));
    previous = snapshot;
    return settled;
  };
  return poll(take, quiet, timeoutMs, quietMs, "settle", `the window did not stay unchanged for ${quietMs} ms`);
}

function poll(
  take: () => Promise<Snapshot>,
  done: (snapshot: Snapshot) => boolean,
  timeoutMs: number,
  intervalMs: number,
  op: string,
  unmet: string,
): Promise<Snapshot> {
  return new Promise<Snapshot>((resolve, reject) => {
    let last: Snapshot | null = null;
    let finished = false;
    let pause: NodeJS.Timeout | undefined;
    const finish = (settle: () => void): void => {
      if (finished) return;
      finished = true;
      clearTimeout(limit);
      clearTimeout(pause);
      settle();
    };
    const limit = Number.isFinite(timeoutMs)
      ? setTimeout(() => {
          const message =
            `${op}: ${unmet} within ${timeoutMs} ms; the session is still open ` +
            "(the error's snapshot is the last one taken)";
          finish(() => reject(new KivError("client_wait_timeout", message, { op, snapshot: last ?? undefined })));
        }, timeoutMs)
      : undefined;
    const step = (): void => {
      take().then(
        (snapshot) => {
          if (finished) return;
          last = snapshot;
          let held: boolean;
          try {
            held = done(snapshot);
          } catch (error) {
            finish(() => reject(error));
            return;
          }
          if (held) finish(() => resolve(snapshot));
          else pause = setTimeout(step, intervalMs);
        },
        (error: unknown) => finish(() => reject(error)),
      );
    };
    step();
  });
}

/** The longest time a timer holds. */
const MAX_TIMER_MS = 0x7fffffff;

/**
 * A time in milliseconds: a pause is 0 to what a timer holds; a time-out is above 0, and beyond
 * what a timer holds (Infinity included) it is none.
 */
function checkedTime(value: unknown, fallback: number, op: string, name: string, isPause: boolean): number {
  const time = value ?? fallback;
  const ok = typeof time === "number" && (isPause ? time >= 0 && time <= MAX_TIMER_MS : time > 0);
  if (!ok) {
    const wanted = isPause
      ? `a number of milliseconds from 0 to ${MAX_TIMER_MS}`
      : "a number of milliseconds above 0, or Infinity";
    throw refuse(`${op}: ${name} must be ${wanted}; got ${String(time)}`, op);
  }
  return time > MAX_TIMER_MS ? Infinity : time;
}
