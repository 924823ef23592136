// How the shell shows elements: one line each, with short indices, and text from the target
// application quoted so that no control character reaches the terminal.

import type { ElementNode } from "../wire.js";

export interface Paint {
  index(text: string): string;
  role(text: string): string;
  name(text: string): string;
  dim(text: string): string;
  offer(text: string): string;
  error(text: string): string;
  ok(text: string): string;
}

const ansi = (code: string) => (text: string) => `\u001b[${code}m${text}\u001b[0m`;
const plain = (text: string) => text;

export function paint(colors: boolean): Paint {
  if (!colors) return { index: plain, role: plain, name: plain, dim: plain, offer: plain, error: plain, ok: plain };
  return {
    index: ansi("1;33"),
    role: ansi("36"),
    name: ansi("1"),
    dim: ansi("2"),
    offer: ansi("32"),
    error: ansi("31"),
    ok: ansi("32"),
  };
}

/**
 * Text in double quotes, escaped as JSON escapes it, and further with the C1 controls, the line and
 * paragraph separators and the bidirectional controls, which could rearrange what the terminal shows.
 */
export function quote(text: string, max = 60): string {
  const chars = Array.from(text);
  const clipped = chars.length > max ? chars.slice(0, max - 1).join("") + "…" : text;
  return JSON.stringify(clipped).replace(/[\u0080-\u009f\u2028\u2029\u202a-\u202e\u2066-\u2069]/g, (c) => {
    return "\\u" + c.charCodeAt(0).toString(16).padStart(4, "0");
  });
}

/** What an element offers, in the shell's own words: "press", "set value|selected". */
export function offers(node: ElementNode): string[] {
  const words: string[] = [];
  if (node.actions.length > 0) words.push("press");
  const settable = node.settableStringAttributes.map((attribute) => (attribute === "AXValue" ? "value" : "selected"));
  if (settable.length > 0) words.push(`set ${settable.join("|")}`);
  return words;
}

/** `[3] AXButton "Save"`: enough to tell which element a result is about. */
export function elementName(node: ElementNode, index: number, p: Paint): string {
  const name = node.name === null ? "" : ` ${p.name(quote(node.name))}`;
  return `${p.index(`[${index}]`)} ${p.role(quoteRole(node.role))}${name}`;
}

/** `[3] AXButton "Save" = "…"  press  (disabled)` */
export function elementLine(node: ElementNode, index: number, p: Paint): string {
  let line = `${p.index(`[${index}]`)} ${p.role(quoteRole(node.role))}`;
  if (node.name !== null) line += ` ${p.name(quote(node.name))}`;
  if (node.value !== null) line += ` ${p.dim("=")} ${quote(node.value)}`;
  const words = offers(node);
  if (words.length > 0) line += `  ${p.offer(words.join(", "))}`;
  if (!node.enabled) line += `  ${p.dim("(disabled)")}`;
  return line;
}

/** A role is shown bare when it is a plain identifier, as roles are; quoted otherwise. */
function quoteRole(role: string): string {
  return /^[A-Za-z0-9_]{1,64}$/.test(role) ? role : quote(role);
}
