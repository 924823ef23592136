// A picture of a snapshot: every element with bounds as a box in screen coordinates, labelled with
// its index, role and name; pressable and settable elements marked; a capture of the window, when
// one is given, beneath them. Every label lies inside the picture, inside its own box wherever it
// fits there, and no two labels overlap. Names and values come from another application, so every
// text is escaped and stripped of what XML cannot hold.

import type { Capture } from "./capture.js";
import { refuse } from "./checks.js";
import type { Bounds, ElementNode, Snapshot } from "./wire.js";

export interface SvgOptions {
  /** The index shown for a node; default: its position in `snapshot.nodes`. */
  readonly indexOf?: (node: ElementNode, position: number) => number;
  /** A picture of the window (Session.capture), laid beneath the marks where its bounds say. */
  readonly capture?: Capture;
}

const MARGIN = 16;
const FONT_SIZE = 11;
/** A label's height, and the distance between lines of the legend. */
const LINE = 14;
/** The labels' font is monospaced: one character is 0.6 em wide, a wide one (CJK, emoji) two. */
const CELL = 6.7;
const PAD = 3;
const MIN_WIDTH = 420;
/** How far beyond the window elements are drawn; what lies further is named in the summary. */
const BEYOND_WINDOW = 1024;
/** Rows down a box tried for its label, and lines of summary shown. */
const MAX_ROWS = 24;
const MAX_SUMMARY_LINES = 10;

interface Box {
  readonly x: number;
  readonly y: number;
  readonly width: number;
  readonly height: number;
}

interface Drawn {
  readonly node: ElementNode;
  readonly index: number;
  /** The element's box, cut to the picture's area. */
  readonly box: Box;
}

interface Label {
  readonly text: string;
  readonly spot: Box;
}

/** The snapshot as a standalone SVG document. */
export function renderSnapshotSvg(snapshot: Snapshot, options: SvgOptions = {}): string {
  const indexOf = options.indexOf ?? ((_node: ElementNode, position: number) => position);
  const capture = options.capture;
  if (capture !== undefined) checkCapture(capture);

  const listed = snapshot.nodes.map((node, position) => ({ node, index: indexOf(node, position) }));
  const withBounds = listed.filter(({ node }) => node.bounds.width > 0 && node.bounds.height > 0);
  const window = positive(snapshot.windowBounds) ?? union(withBounds.map(({ node }) => node.bounds));
  const limit = window === null ? null : grow(window, BEYOND_WINDOW);
  const area = union([
    ...(window === null ? [] : [window]),
    ...(capture === undefined ? [] : [capture.bounds]),
    ...withBounds.flatMap(({ node }) => clipped(node.bounds, limit) ?? []),
  ]) ?? { x: 0, y: 0, width: MIN_WIDTH - 2 * MARGIN, height: 120 };
  const drawn: Drawn[] = withBounds.flatMap(({ node, index }) => {
    const box = clipped(node.bounds, limit);
    return box === null ? [] : [{ node, index, box }];
  });

  const left = area.x - MARGIN;
  const top = area.y - MARGIN - LINE;
  const width = Math.max(area.width + 2 * MARGIN, MIN_WIDTH);
  const canvas: Box = { x: left, y: top, width, height: area.y + area.height + MARGIN - top };

  // Marks sit at their boxes' top-right corners and are kept clear of labels. Labels of small
  // elements are placed first, so that they sit in their boxes and the labels of the containers
  // around them find room elsewhere in theirs.
  const placed: Box[] = [];
  const marks: string[] = [];
  for (const { node, index, box } of drawn) {
    const pressable = node.actions.length > 0;
    if (pressable) {
      marks.push(
        `<circle class="mark-press" data-index="${index}" ` +
          `cx="${num(box.x + box.width - 6)}" cy="${num(box.y + 6)}" r="4"/>`,
      );
      placed.push({ x: box.x + box.width - 10, y: box.y + 2, width: 8, height: 8 });
    }
    if (node.settableStringAttributes.length > 0) {
      const x = box.x + box.width - (pressable ? 20 : 10);
      marks.push(
        `<rect class="mark-set" data-index="${index}" x="${num(x)}" y="${num(box.y + 2)}" width="8" height="8"/>`,
      );
      placed.push({ x, y: box.y + 2, width: 8, height: 8 });
    }
  }
  const labels = new Map<ElementNode, Label>();
  const roomless: string[] = [];
  const smaller: Box[] = [];
  for (const { node, index, box } of [...drawn].sort((a, b) => size(a.box) - size(b.box))) {
    const texts = labelTexts(node, index);
    const label = placeLabel(box, texts, placed, smaller, canvas);
    if (label === null) roomless.push(texts[1] ?? `[${index}]`);
    else labels.set(node, label);
    smaller.push(box);
  }

  const unplaced = listed.filter(({ node }) => !drawn.some((d) => d.node === node));
  const summary = [
    `pid ${snapshot.pid}, window ${snapshot.window}: ${snapshot.nodes.length} elements`,
    ...(snapshot.atNodeLimit ? ["at the walk's limit of 512 elements: the window may hold more"] : []),
    ...named(
      "without bounds or outside the picture",
      unplaced.map(({ node, index }) => `[${index}] ${clip(node.role, 32)}`),
    ),
    ...named("labels without room", roomless),
  ].join("; ");
  const summaryLines = wrap(summary, Math.floor((width - 2 * MARGIN) / CELL), MAX_SUMMARY_LINES);
  const legendY = area.y + area.height + MARGIN + FONT_SIZE;
  const height = canvas.height + (1 + summaryLines.length) * LINE + MARGIN / 2;

  // Layers, bottom to top: the capture, the boxes, the labels, the marks, the legend.
  const parts: string[] = [
    `<rect x="${num(left)}" y="${num(top)}" width="${num(width)}" height="${num(height)}" fill="#ffffff"/>`,
  ];
  if (capture !== undefined) {
    const b = capture.bounds;
    parts.push(
      `<image class="capture" x="${num(b.x)}" y="${num(b.y)}" width="${num(b.width)}" height="${num(b.height)}" ` +
        `preserveAspectRatio="none" href="data:image/png;base64,${capture.png.toString("base64")}"/>`,
    );
  }
  parts.push(`<g class="boxes">`);
  for (const { node, index, box } of drawn) {
    const state = [
      node.actions.length > 0 ? "pressable" : "",
      node.settableStringAttributes.length > 0 ? "settable" : "",
      node.enabled ? "" : "disabled",
    ]
      .filter((c) => c !== "")
      .join(" ");
    parts.push(
      `<g class="element${state === "" ? "" : " " + state}" data-index="${index}" ` +
        `data-handle="${xml(node.handle)}" data-role="${xml(node.role)}">` +
        `<title>${xml(tooltip(node, index))}</title>` +
        `<rect x="${num(box.x)}" y="${num(box.y)}" width="${num(box.width)}" height="${num(box.height)}"/></g>`,
    );
  }
  parts.push(`</g>`, `<g class="labels">`);
  for (const { node, index } of drawn) {
    const label = labels.get(node);
    if (label === undefined) continue;
    const s = label.spot;
    parts.push(
      `<rect class="label-box" data-index="${index}" ` +
        `x="${num(s.x)}" y="${num(s.y)}" width="${num(s.width)}" height="${num(s.height)}"/>`,
      `<text class="label${node.enabled ? "" : " disabled"}" data-index="${index}" ` +
        `x="${num(s.x + PAD)}" y="${num(s.y + FONT_SIZE)}">${xml(label.text)}</text>`,
    );
  }
  parts.push(`</g>`, `<g class="marks">`, ...marks, `</g>`);
  const x = left + MARGIN;
  parts.push(
    `<g class="legend">`,
    `<circle class="mark-press" cx="${num(x + 4)}" cy="${num(legendY - 4)}" r="4"/>`,
    `<text x="${num(x + 12)}" y="${num(legendY)}">pressable</text>`,
    `<rect class="mark-set" x="${num(x + 92)}" y="${num(legendY - 8)}" width="8" height="8"/>`,
    `<text x="${num(x + 104)}" y="${num(legendY)}">settable text</text>`,
    `<text x="${num(x + 214)}" y="${num(legendY)}" class="dim">dotted: disabled</text>`,
    ...summaryLines.map(
      (line, i) => `<text class="summary" x="${num(x)}" y="${num(legendY + (i + 1) * LINE)}">${xml(line)}</text>`,
    ),
    `</g>`,
  );

  return [
    `<?xml version="1.0" encoding="UTF-8"?>`,
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="${num(left)} ${num(top)} ${num(width)} ${num(height)}" ` +
      `width="${num(width)}" height="${num(height)}">`,
    `<style>`,
    `text { font: ${FONT_SIZE}px "DejaVu Sans Mono", Menlo, Consolas, monospace; fill: #1f2328; white-space: pre; }`,
    `.label-box { fill: #ffffff; fill-opacity: 0.85; }`,
    `.element > rect:first-of-type { fill: none; stroke: #8c959f; stroke-width: 1; }`,
    `.pressable > rect:first-of-type { fill: #0969da; fill-opacity: 0.06; stroke: #0969da; stroke-width: 2; }`,
    `.settable > rect:first-of-type { fill: #1a7f37; fill-opacity: 0.06; stroke: #1a7f37; stroke-width: 2; }`,
    `.pressable.settable > rect:first-of-type { stroke: #8250df; }`,
    `.disabled > rect:first-of-type { stroke-dasharray: 2 3; }`,
    `text.disabled, .dim { fill: #6e7781; }`,
    `.mark-press { fill: #0969da; }`,
    `.mark-set { fill: #1a7f37; }`,
    `</style>`,
    ...parts,
    `</svg>`,
    "",
  ].join("\n");
}

/** The label's texts, longest first: index, role, name and value; index and role; the index. */
function labelTexts(node: ElementNode, index: number): string[] {
  const short = `[${index}] ${clip(node.role, 32)}`;
  let full = short;
  if (node.name !== null) full += ` "${clip(node.name, 40)}"`;
  if (node.value !== null && node.value !== "") full += ` = "${clip(node.value, 24)}"`;
  return full === short ? [short, `[${index}]`] : [full, short, `[${index}]`];
}

function tooltip(node: ElementNode, index: number): string {
  const lines = [`[${index}] ${node.role}${node.name === null ? "" : ` "${node.name}"`}`];
  if (node.value !== null) lines.push(`value: ${clip(node.value, 200)}`);
  lines.push(`handle: ${node.handle}`);
  const b = node.bounds;
  const w = node.boundsInWindow;
  lines.push(`bounds: ${b.x}, ${b.y}, ${b.width} x ${b.height}${node.enabled ? "" : " (disabled)"}`);
  lines.push(`in the window: ${w.x}, ${w.y}`);
  return lines.join("\n");
}

/**
 * A free spot for a label, or null: inside the canvas, clear of every label and mark placed before.
 * Its texts are tried longest first, each inside its box where it fits there (down the box's left
 * and right edges), else just outside the box (above, right, below, left). The first spot that
 * covers none of the smaller elements' boxes is taken, so that a container's label does not hide
 * what it holds; where every spot covers some, the one that covers least.
 */
function placeLabel(
  box: Box,
  texts: readonly string[],
  placed: Box[],
  smaller: readonly Box[],
  canvas: Box,
): Label | null {
  const rows = Math.min(Math.floor(box.height / LINE), MAX_ROWS);
  let best: { label: Label; covered: number } | null = null;
  for (const text of texts) {
    const width = textWidth(text) + 2 * PAD;
    const spots: { x: number; y: number }[] = [];
    if (width <= box.width) {
      for (let row = 0; row < rows; row++) {
        const y = box.y + row * LINE;
        spots.push({ x: box.x, y }, { x: box.x + box.width - width, y });
      }
    }
    spots.push(
      { x: box.x, y: box.y - LINE },
      { x: box.x + box.width + 2, y: box.y },
      { x: box.x, y: box.y + box.height },
      { x: box.x - width - 2, y: box.y },
      { x: box.x + box.width - width, y: box.y - LINE },
      { x: box.x + box.width - width, y: box.y + box.height },
    );
    for (const { x, y } of spots) {
      const spot = { x, y, width, height: LINE };
      if (!contains(canvas, spot) || placed.some((other) => overlaps(spot, other))) continue;
      const covered = smaller.reduce((sum, other) => sum + overlapArea(spot, other), 0);
      if (best === null || covered < best.covered) best = { label: { text, spot }, covered };
      if (covered === 0) break;
    }
    if (best?.covered === 0) break;
  }
  if (best !== null) placed.push(best.label.spot);
  return best?.label ?? null;
}

/** The width of a text in the labels' font: wide characters take two cells. */
function textWidth(text: string): number {
  let cells = 0;
  for (const char of text) cells += isWide(char.codePointAt(0) ?? 0) ? 2 : 1;
  return cells * CELL;
}

function isWide(code: number): boolean {
  return (
    (code >= 0x1100 && code <= 0x115f) ||
    (code >= 0x2e80 && code <= 0xa4cf) ||
    (code >= 0xac00 && code <= 0xd7a3) ||
    (code >= 0xf900 && code <= 0xfaff) ||
    (code >= 0xfe30 && code <= 0xfe4f) ||
    (code >= 0xff00 && code <= 0xff60) ||
    (code >= 0xffe0 && code <= 0xffe6) ||
    (code >= 0x1f300 && code <= 0x1faff) ||
    (code >= 0x20000 && code <= 0x3fffd)
  );
}

/** "what: a, b, c", or nothing when the list is empty. */
function named(what: string, items: readonly string[]): string[] {
  return items.length === 0 ? [] : [`${what}: ${items.join(", ")}`];
}

/** The text in lines of at most `columns` cells, broken at spaces where it can be; at most `max` lines. */
function wrap(text: string, columns: number, max: number): string[] {
  const lines: string[] = [];
  let rest = Array.from(text.replace(/[\t\n\r]+/g, " "));
  while (rest.length > 0 && lines.length < max) {
    let cut = rest.length;
    let cells = 0;
    for (let i = 0; i < rest.length; i++) {
      cells += isWide(rest[i]!.codePointAt(0) ?? 0) ? 2 : 1;
      if (cells > columns) {
        cut = i;
        break;
      }
    }
    if (cut < rest.length) {
      const space = rest.lastIndexOf(" ", cut);
      if (space > 0) cut = space;
    }
    lines.push(rest.slice(0, Math.max(cut, 1)).join("").trimEnd());
    rest = rest.slice(Math.max(cut, 1));
    while (rest[0] === " ") rest.shift();
  }
  if (rest.length > 0) {
    const last = Array.from(lines.pop() ?? "");
    lines.push(last.slice(0, Math.max(columns - 2, 1)).join("") + " …");
  }
  return lines;
}

function checkCapture(capture: Capture): void {
  const png = capture.png;
  const isPng = Buffer.isBuffer(png) && png.length >= 8 && png.readUInt32BE(0) === 0x89504e47;
  if (!isPng || positive(capture.bounds) === null) {
    throw refuse("svg: the capture is not a PNG picture with bounds (Session.capture gives one)", "svg");
  }
}

function positive(box: Bounds): Box | null {
  const ok = [box.x, box.y, box.width, box.height].every(Number.isFinite) && box.width > 0 && box.height > 0;
  return ok ? box : null;
}

function size(box: Box): number {
  return box.width * box.height;
}

function grow(box: Box, by: number): Box {
  return { x: box.x - by, y: box.y - by, width: box.width + 2 * by, height: box.height + 2 * by };
}

/** The part of `box` inside `limit` (the whole box without a limit), or null when none is. */
function clipped(box: Box, limit: Box | null): Box | null {
  if (limit === null) return box;
  const x = Math.max(box.x, limit.x);
  const y = Math.max(box.y, limit.y);
  const right = Math.min(box.x + box.width, limit.x + limit.width);
  const bottom = Math.min(box.y + box.height, limit.y + limit.height);
  return right > x && bottom > y ? { x, y, width: right - x, height: bottom - y } : null;
}

function contains(outer: Box, inner: Box): boolean {
  return (
    inner.x >= outer.x &&
    inner.y >= outer.y &&
    inner.x + inner.width <= outer.x + outer.width &&
    inner.y + inner.height <= outer.y + outer.height
  );
}

function overlapArea(a: Box, b: Box): number {
  const width = Math.min(a.x + a.width, b.x + b.width) - Math.max(a.x, b.x);
  const height = Math.min(a.y + a.height, b.y + b.height) - Math.max(a.y, b.y);
  return width > 0 && height > 0 ? width * height : 0;
}

function overlaps(a: Box, b: Box): boolean {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

function union(boxes: readonly Box[]): Box | null {
  if (boxes.length === 0) return null;
  const x = Math.min(...boxes.map((b) => b.x));
  const y = Math.min(...boxes.map((b) => b.y));
  const right = Math.max(...boxes.map((b) => b.x + b.width));
  const bottom = Math.max(...boxes.map((b) => b.y + b.height));
  return { x, y, width: right - x, height: bottom - y };
}

/** One line, at most `max` characters; line breaks and tabs become spaces. */
function clip(text: string, max: number): string {
  const flat = text.replace(/[\t\n\r]+/g, " ");
  const chars = Array.from(flat);
  return chars.length <= max ? flat : chars.slice(0, max - 1).join("") + "…";
}

/** What XML 1.0 cannot carry: most C0 controls, U+FFFE, U+FFFF and unpaired surrogates. */
const NOT_XML = new RegExp(
  [
    String.raw`[\u0000-\u0008\u000b\u000c\u000e-\u001f\ufffe\uffff]`,
    String.raw`[\ud800-\udbff](?![\udc00-\udfff])`,
    String.raw`(?<![\ud800-\udbff])[\udc00-\udfff]`,
  ].join("|"),
  "g",
);

/** Text escaped for XML content and attributes; characters XML 1.0 cannot carry become U+FFFD. */
function xml(text: string): string {
  return text
    .replace(NOT_XML, "\ufffd")
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;")
    .replace(/'/g, "&apos;");
}

/** A coordinate as SVG writes it: finite, without needless digits. */
function num(value: number): string {
  return Number.isFinite(value) ? String(Math.round(value * 100) / 100) : "0";
}
