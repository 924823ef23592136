// Input that the helper would refuse is refused here, before anything is written. The helper ends
// the whole conversation on a line it cannot decode, and uses up the element's observation on a
// text it finds unacceptable; refusing early keeps both the conversation and the observation.

import { KivError } from "./errors.js";
import { isHandle, STRING_ATTRIBUTES, type Handle, type StringAttribute } from "./wire.js";

/** The most UTF-16 code units a set_string text may hold. */
export const MAX_TEXT_UNITS = 2000;

export function refuse(message: string, op: string): KivError {
  return new KivError("client_invalid_input", message, { op });
}

export function checkHandle(handle: unknown, op: string): asserts handle is Handle {
  if (!isHandle(handle)) {
    throw refuse(`${op}: ${describe(handle)} is not a handle (a lowercase version-4 UUID from a snapshot)`, op);
  }
}

export function checkSetString(attribute: unknown, text: unknown): asserts attribute is StringAttribute {
  if (typeof attribute !== "string" || !(STRING_ATTRIBUTES as readonly string[]).includes(attribute)) {
    throw refuse(`perform: ${describe(attribute)} is not a settable attribute (AXValue or AXSelectedText)`, "perform");
  }
  if (typeof text !== "string") throw refuse(`perform: the text is ${describe(text)}, not a string`, "perform");
  if (text.length > MAX_TEXT_UNITS) {
    throw refuse(
      `perform: the text holds ${text.length} UTF-16 code units; at most ${MAX_TEXT_UNITS} can be set`,
      "perform",
    );
  }
  if (text.length === 0 && attribute === "AXSelectedText") {
    throw refuse("perform: AXSelectedText cannot be set to the empty text", "perform");
  }
  const lone = loneSurrogateAt(text);
  if (lone >= 0) {
    throw refuse(
      `perform: the text holds an unpaired surrogate at code unit ${lone}, which is not valid Unicode`,
      "perform",
    );
  }
}

/** The pid and window that the program's command line accepts: 1..2^31-1 and 1..2^32-1. */
export function checkTarget(pid: unknown, window: unknown): void {
  if (!Number.isInteger(pid) || (pid as number) < 1 || (pid as number) > 0x7fffffff) {
    throw refuse(`open: pid ${describe(pid)} is not a process id (an integer from 1 to 2147483647)`, "open");
  }
  if (!Number.isInteger(window) || (window as number) < 1 || (window as number) > 0xffffffff) {
    throw refuse(`open: window ${describe(window)} is not a window number (an integer from 1 to 4294967295)`, "open");
  }
}

export function checkRawLine(line: unknown): asserts line is string {
  if (typeof line !== "string") throw refuse(`raw: ${describe(line)} is not a line of text`, "raw");
  if (line.includes("\n")) throw refuse("raw: the line holds a line feed; one request is one line", "raw");
}

/** The index of the first UTF-16 unit that is half of no pair, or -1. */
function loneSurrogateAt(text: string): number {
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    if (unit >= 0xd800 && unit <= 0xdbff) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        i++;
        continue;
      }
      return i;
    }
    if (unit >= 0xdc00 && unit <= 0xdfff) return i;
  }
  return -1;
}

/** A short, safe rendering of a value for a message. */
function describe(value: unknown): string {
  if (typeof value === "string") return JSON.stringify(value.length > 60 ? value.slice(0, 57) + "..." : value);
  if (typeof value === "number" || typeof value === "boolean" || value === null || value === undefined)
    return String(value);
  return `a value of type ${typeof value}`;
}
