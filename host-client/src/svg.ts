// A picture of a snapshot: every element with bounds as a box in screen coordinates, labelled with
// its index, role and name; pressable and settable elements marked. Names and values come from
// another application, so every text is escaped and stripped of what XML cannot hold.

import type { ElementNode, Snapshot } from "./wire.js";

export interface SvgOptions {
  /** The index shown for a node; default: its position in `snapshot.nodes`. */
  readonly indexOf?: (node: ElementNode, position: number) => number;
}

const MARGIN = 16;
const FONT_SIZE = 11;
const LINE = 14;
/** A generous estimate of one character's width at FONT_SIZE, to keep labels from overlapping. */
const CHAR_WIDTH = 6.6;
const LEGEND_LINES = 2;

interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The snapshot as a standalone SVG document. */
export function renderSnapshotSvg(snapshot: Snapshot, options: SvgOptions = {}): string {
  const indexOf = options.indexOf ?? ((_node: ElementNode, position: number) => position);
  const drawn: { node: ElementNode; index: number }[] = [];
  const unplaced: string[] = [];
  snapshot.nodes.forEach((node, position) => {
    const index = indexOf(node, position);
    if (node.bounds.width > 0 && node.bounds.height > 0) drawn.push({ node, index });
    else unplaced.push(`[${index}] ${node.role}`);
  });

  const area = union(drawn.map(({ node }) => node.bounds)) ?? { x: 0, y: 0, width: 320, height: 120 };
  const left = area.x - MARGIN;
  const top = area.y - MARGIN - LINE;

  // Marks sit at their boxes' top-right corners and are kept clear of labels. Labels of small
  // elements are placed first, so that they sit at their boxes' corners and the labels of the
  // containers around them move to a free corner.
  const placed: Box[] = [];
  const marks: string[] = [];
  for (const { node, index } of drawn) {
    const b = node.bounds;
    const pressable = node.actions.length > 0;
    if (pressable) {
      marks.push(
        `<circle class="mark-press" data-index="${index}" cx="${num(b.x + b.width - 6)}" cy="${num(b.y + 6)}" r="4"/>`,
      );
      placed.push({ x: b.x + b.width - 10, y: b.y + 2, width: 8, height: 8 });
    }
    if (node.settableStringAttributes.length > 0) {
      const x = b.x + b.width - (pressable ? 20 : 10);
      marks.push(
        `<rect class="mark-set" data-index="${index}" x="${num(x)}" y="${num(b.y + 2)}" width="8" height="8"/>`,
      );
      placed.push({ x, y: b.y + 2, width: 8, height: 8 });
    }
  }
  const spots = new Map<ElementNode, Box>();
  const boxes = drawn.map(({ node }) => node.bounds);
  for (const { node, index } of [...drawn].sort((a, b) => area2(a.node.bounds) - area2(b.node.bounds))) {
    spots.set(node, placeLabel(node.bounds, labelText(node, index).length, placed, boxes));
  }
  const labelRight = Math.max(...[...spots.values()].map((spot) => spot.x + spot.width), area.x + area.width);
  const width = Math.max(labelRight - left + MARGIN, 420);
  const height = area.y + area.height - top + MARGIN + LEGEND_LINES * LINE + MARGIN / 2;

  // Three layers: the boxes, the labels over them, the marks over both.
  const shapes: string[] = [];
  const labels: string[] = [];
  for (const { node, index } of drawn) {
    const b = node.bounds;
    const state = [
      node.actions.length > 0 ? "pressable" : "",
      node.settableStringAttributes.length > 0 ? "settable" : "",
      node.enabled ? "" : "disabled",
    ]
      .filter((c) => c !== "")
      .join(" ");
    const spot = spots.get(node) ?? b;
    shapes.push(
      `<g class="element${state === "" ? "" : " " + state}" data-index="${index}" ` +
        `data-handle="${xml(node.handle)}" data-role="${xml(node.role)}">` +
        `<title>${xml(tooltip(node, index))}</title>` +
        `<rect x="${num(b.x)}" y="${num(b.y)}" width="${num(b.width)}" height="${num(b.height)}"/></g>`,
    );
    labels.push(
      `<text class="label${node.enabled ? "" : " disabled"}" data-index="${index}" ` +
        `x="${num(spot.x + 3)}" y="${num(spot.y + FONT_SIZE)}">` +
        `${xml(labelText(node, index))}</text>`,
    );
  }
  const parts = [
    `<g class="boxes">`,
    ...shapes,
    `</g>`,
    `<g class="labels">`,
    ...labels,
    `</g>`,
    `<g class="marks">`,
    ...marks,
    `</g>`,
  ];

  const legendY = area.y + area.height + MARGIN + FONT_SIZE;
  const summary =
    `pid ${snapshot.pid}, window ${snapshot.window}: ${snapshot.nodes.length} elements` +
    (unplaced.length > 0 ? `; without bounds: ${unplaced.join(", ")}` : "");
  parts.push(
    `<g class="legend">`,
    `<circle class="mark-press" cx="${num(left + MARGIN + 4)}" cy="${num(legendY - 4)}" r="4"/>`,
    `<text x="${num(left + MARGIN + 12)}" y="${num(legendY)}">pressable</text>`,
    `<rect class="mark-set" x="${num(left + MARGIN + 80)}" y="${num(legendY - 8)}" width="8" height="8"/>`,
    `<text x="${num(left + MARGIN + 92)}" y="${num(legendY)}">settable text</text>`,
    `<text x="${num(left + MARGIN + 180)}" y="${num(legendY)}" class="dim">dotted: disabled</text>`,
    `<text class="summary" x="${num(left + MARGIN)}" y="${num(legendY + LINE)}">${xml(summary)}</text>`,
    `</g>`,
  );

  return [
    `<?xml version="1.0" encoding="UTF-8"?>`,
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="${num(left)} ${num(top)} ${num(width)} ${num(height)}" ` +
      `width="${num(width)}" height="${num(height)}">`,
    `<style>`,
    `text { font: ${FONT_SIZE}px sans-serif; fill: #1f2328; paint-order: stroke; stroke: #ffffff; ` +
      `stroke-width: 3px; stroke-linejoin: round; }`,
    `.element > rect:first-of-type { fill: none; stroke: #8c959f; stroke-width: 1; }`,
    `.pressable > rect:first-of-type { fill: #0969da; fill-opacity: 0.06; stroke: #0969da; stroke-width: 2; }`,
    `.settable > rect:first-of-type { fill: #1a7f37; fill-opacity: 0.06; stroke: #1a7f37; stroke-width: 2; }`,
    `.pressable.settable > rect:first-of-type { stroke: #8250df; }`,
    `.disabled > rect:first-of-type { stroke-dasharray: 2 3; }`,
    `text.disabled, .dim { fill: #6e7781; }`,
    `.mark-press { fill: #0969da; }`,
    `.mark-set { fill: #1a7f37; }`,
    `</style>`,
    `<rect x="${num(left)}" y="${num(top)}" width="${num(width)}" height="${num(height)}" fill="#ffffff"/>`,
    ...parts,
    `</svg>`,
    "",
  ].join("\n");
}

function labelText(node: ElementNode, index: number): string {
  let text = `[${index}] ${clip(node.role, 32)}`;
  if (node.name !== null) text += ` "${clip(node.name, 40)}"`;
  if (node.value !== null && node.value !== "") text += ` = "${clip(node.value, 24)}"`;
  return text;
}

function tooltip(node: ElementNode, index: number): string {
  const lines = [`[${index}] ${node.role}${node.name === null ? "" : ` "${node.name}"`}`];
  if (node.value !== null) lines.push(`value: ${clip(node.value, 200)}`);
  lines.push(`handle: ${node.handle}`);
  const b = node.bounds;
  lines.push(`bounds: ${b.x}, ${b.y}, ${b.width} x ${b.height}${node.enabled ? "" : " (disabled)"}`);
  return lines.join("\n");
}

/**
 * A free spot for a label: inside its box's top-left corner; above the box when that lies outside
 * every other box (the window's label goes in the margin); the other inside corners; just right of
 * the box or just below it; else the first free line down the box, or its top-left corner when
 * none is free.
 */
function placeLabel(box: Box, chars: number, placed: Box[], boxes: readonly Box[]): Box {
  const width = chars * CHAR_WIDTH + 6;
  const right = box.x + Math.max(box.width - width, 0);
  const bottom = box.y + Math.max(box.height - LINE, 0);
  const above: Box = { x: box.x, y: box.y - LINE, width, height: LINE };
  const candidates: Box[] = [{ x: box.x, y: box.y, width, height: LINE }];
  if (!boxes.some((other) => other !== box && overlaps(above, other))) candidates.push(above);
  candidates.push(
    { x: right, y: box.y, width, height: LINE },
    { x: box.x, y: bottom, width, height: LINE },
    { x: right, y: bottom, width, height: LINE },
    { x: box.x + box.width + 2, y: box.y, width, height: LINE },
    { x: box.x, y: box.y + box.height, width, height: LINE },
  );
  for (let y = box.y + LINE; y + LINE <= box.y + box.height; y += LINE)
    candidates.push({ x: box.x, y, width, height: LINE });
  const spot = candidates.find((candidate) => !placed.some((other) => overlaps(candidate, other))) ?? candidates[0]!;
  placed.push(spot);
  return spot;
}

function area2(box: Box): number {
  return box.width * box.height;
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
