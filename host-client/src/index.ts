// kiv-host-client: a typed client for kiv-computer-use, one helper process per window session.

export {
  DEFAULT_DEADLINE_MS,
  openSession,
  Session,
  type CaptureOptions,
  type PerformOptions,
  type RawAnswer,
  type RequestOptions,
  type SessionEnd,
  type SessionOptions,
  type SessionState,
} from "./session.js";
export {
  CLIENT_ERROR_CODES,
  KivError,
  WIRE_ERROR_CODES,
  type Backend,
  type ClientErrorCode,
  type HelperExit,
  type KivErrorCode,
  type WireErrorCode,
} from "./errors.js";
export {
  isHandle,
  STRING_ATTRIBUTES,
  type Bounds,
  type ElementNode,
  type Handle,
  type HumanInput,
  type Inspection,
  type PerformResult,
  type Snapshot,
  type StringAttribute,
  type WireNode,
  type WireResponse,
} from "./wire.js";
export { find, findAll, type ElementQuery } from "./query.js";
export { diff, isUnchanged, type ElementChange, type ElementField, type SnapshotDiff } from "./diff.js";
export { type ConfirmedPress, type ConfirmedSet } from "./confirm.js";
export { type SettleOptions, type WaitOptions } from "./waiting.js";
export { MAX_NODES } from "./snapshot.js";
export { CAPTURE_TOOL_ENV, CAPTURE_TOOL_NAME, type Capture } from "./capture.js";
export { MAX_TEXT_UNITS } from "./checks.js";
export { ATSPI_PROGRAM_NAME, PROGRAM_ENV, PROGRAM_NAME, resolveProgram } from "./program.js";
export { renderSnapshotSvg, type SvgOptions } from "./svg.js";
