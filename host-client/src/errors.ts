// The one error class of the client. Its `code` is either a code that the helper answered on the
// wire or one of the client's own, so a host can branch on it without parsing messages.

import type { Snapshot } from "./wire.js";

/** The five codes that the helper answers for an operation that ran. */
export const WIRE_ERROR_CODES = [
  "computer_permission_required",
  "computer_window_not_found",
  "computer_observation_stale",
  "computer_capability_missing",
  "computer_action_invalid",
] as const;
export type WireErrorCode = (typeof WIRE_ERROR_CODES)[number];

/** The client's own codes: what went wrong around the helper rather than inside it. */
export const CLIENT_ERROR_CODES = [
  /** The client refused the input before sending anything; the conversation goes on. */
  "client_invalid_input",
  /** A request passed its deadline; the helper was killed and the session must be reopened. */
  "client_timeout",
  /** The helper exited with status 0 before answering: it refused a line and ended the conversation. */
  "client_helper_refused",
  /** The helper died of a signal, or exited with a status other than 0, before answering. */
  "client_helper_crashed",
  /** The session was closed or has ended; nothing was sent. */
  "client_session_closed",
  /** The program could not be found or started. */
  "client_program_not_found",
  /** The helper wrote something that is not the answer to the request it was due to answer. */
  "client_protocol_error",
  /** waitFor or settle ran out of time; the session is still open, and the error carries the last snapshot. */
  "client_wait_timeout",
  /** The window could not be captured as a picture: no capture tool, no display, or the tool failed. */
  "client_capture_failed",
] as const;
export type ClientErrorCode = (typeof CLIENT_ERROR_CODES)[number];

export type KivErrorCode = WireErrorCode | ClientErrorCode;

/** How a helper process ended: an exit status, or the signal that ended it. */
export interface HelperExit {
  readonly status: number | null;
  readonly signal: NodeJS.Signals | null;
}

export interface KivErrorDetails {
  /** The id of the request that failed, when a request was made. */
  readonly requestId?: string | undefined;
  /**
   * What failed: a request's op ("snapshot", "inspect", "perform", "human_input", "close", "raw"), or
   * one of the client's own steps ("open", "wait_for", "settle", "capture", "find", "diff").
   */
  readonly op: string;
  /** How the helper ended, when its end is the cause. */
  readonly exit?: HelperExit | undefined;
  /** For client_wait_timeout: the last snapshot taken, when one was. */
  readonly snapshot?: Snapshot | undefined;
}

const WIRE_MEANINGS: Record<WireErrorCode, string> = {
  computer_permission_required: "the helper lacks the user's accessibility permission",
  computer_window_not_found: "the target application or its window could not be reached",
  computer_observation_stale:
    "the handle is unknown, its element can no longer be observed or no longer matches what was observed, " +
    "or it has not been observed again since the last perform",
  computer_capability_missing:
    "the element is not enabled, its name was not read whole, or it does not offer the press or the settable attribute",
  computer_action_invalid: "the helper found the operation's input unacceptable",
};

/** What answers beneath the program: macOS (or the stand-in for it), or AT-SPI on Linux. */
export type Backend = "macos" | "atspi";

const NO_ACCESSIBILITY_BUS =
  "the accessibility bus does not answer: on Linux this code means that no at-spi-bus-launcher runs on the " +
  "session bus (DBUS_SESSION_BUS_ADDRESS) and AT_SPI_BUS_ADDRESS names none; a desktop session starts it, " +
  "or run /usr/libexec/at-spi-bus-launcher --launch-immediately";

export class KivError extends Error {
  readonly code: KivErrorCode;
  readonly requestId: string | undefined;
  readonly op: string;
  readonly exit: HelperExit | undefined;
  readonly snapshot: Snapshot | undefined;

  constructor(code: KivErrorCode, message: string, details: KivErrorDetails) {
    super(message);
    this.name = "KivError";
    this.code = code;
    this.requestId = details.requestId;
    this.op = details.op;
    this.exit = details.exit;
    this.snapshot = details.snapshot;
  }

  /**
   * The error for a code that the helper answered to a request. Over AT-SPI (the program's
   * "-atspi" build) there is no permission to grant: computer_permission_required means that the
   * accessibility bus does not answer, and the message says so.
   */
  static fromWire(code: WireErrorCode, requestId: string, op: string, backend: Backend = "macos"): KivError {
    const meaning =
      backend === "atspi" && code === "computer_permission_required" ? NO_ACCESSIBILITY_BUS : WIRE_MEANINGS[code];
    return new KivError(code, `${code}: ${meaning} (request ${requestId}, ${op})`, { requestId, op });
  }
}

export function isWireErrorCode(value: unknown): value is WireErrorCode {
  return typeof value === "string" && (WIRE_ERROR_CODES as readonly string[]).includes(value);
}

/** "exit status 3" or "signal SIGKILL": how a helper ended, in words. */
export function describeExit(exit: HelperExit): string {
  return exit.signal !== null ? `signal ${exit.signal}` : `exit status ${exit.status ?? "unknown"}`;
}
