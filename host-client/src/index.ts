// kiv-host-client: a typed client for kiv-computer-use, one helper process per window session.

export {
  DEFAULT_DEADLINE_MS,
  openSession,
  Session,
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
  type WireResponse,
} from "./wire.js";
export { MAX_TEXT_UNITS } from "./checks.js";
export { PROGRAM_ENV, PROGRAM_NAME, resolveProgram } from "./program.js";
export { renderSnapshotSvg, type SvgOptions } from "./svg.js";
