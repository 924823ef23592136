// An SVG picture of a snapshot as headless Chromium renders it: where the browser lays out each box
// and label, a screenshot, and the checks every picture must pass (every label inside the picture,
// no two overlapping, nothing that runs as script).

import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import type { Browser, Image } from "./browser.js";
import { tempDir } from "./support.js";

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface Rendered {
  parseError: boolean;
  scripts: number;
  viewBox: Rect;
  elements: { index: string; classes: string; box: Rect; label: string | null; text: Rect | null; room: Rect | null }[];
  summary: Rect[];
  marks: { cx: number; cy: number }[];
}

/**
 * Writes the SVG, loads it in Chromium and reads back what the browser made of it, with a
 * screenshot; `bare` also gives a screenshot with the boxes, labels and marks hidden (the capture alone).
 */
export async function render(t: { after(fn: () => void): void }, browser: Browser, svg: string) {
  const file = join(tempDir(t), "snapshot.svg");
  writeFileSync(file, svg);
  const size = /width="([\d.]+)" height="([\d.]+)"/.exec(svg)!;
  const page = await browser.open(pathToFileURL(file).href, Number(size[1]), Number(size[2]));
  const rendered = await page.evaluate<Rendered>(`(() => {
    const svg = document.documentElement;
    const vb = svg.viewBox.baseVal;
    const rect = (b) => ({ x: b.x, y: b.y, width: b.width, height: b.height });
    const attrs = (r) => ({ x: r.x.baseVal.value, y: r.y.baseVal.value,
                            width: r.width.baseVal.value, height: r.height.baseVal.value });
    return {
      parseError: document.getElementsByTagName("parsererror").length > 0 || svg.localName !== "svg",
      scripts: document.getElementsByTagName("script").length,
      viewBox: rect(vb),
      elements: [...document.querySelectorAll("g.element")].map((g) => {
        const text = document.querySelector('text.label[data-index="' + g.dataset.index + '"]');
        const room = document.querySelector('rect.label-box[data-index="' + g.dataset.index + '"]');
        return { index: g.dataset.index, classes: g.getAttribute("class"), box: attrs(g.querySelector("rect")),
                 label: text && text.textContent, text: text && rect(text.getBBox()), room: room && attrs(room) };
      }),
      summary: [...document.querySelectorAll("text.summary")].map((t) => rect(t.getBBox())),
      marks: [...document.querySelectorAll("g.marks > circle.mark-press")]
        .map((c) => ({ cx: c.cx.baseVal.value, cy: c.cy.baseVal.value })),
    };
  })()`);
  const image = await page.screenshot();
  await page.evaluate(
    `document.querySelectorAll("g.boxes, g.labels, g.marks").forEach((g) => g.style.display = "none")`,
  );
  const bare = await page.screenshot();
  return { rendered, image, bare };
}

export function inside(outer: Rect, inner: Rect, slack = 0.5): boolean {
  return (
    inner.x >= outer.x - slack &&
    inner.y >= outer.y - slack &&
    inner.x + inner.width <= outer.x + outer.width + slack &&
    inner.y + inner.height <= outer.y + outer.height + slack
  );
}

export function overlap(a: Rect, b: Rect): boolean {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

/**
 * What every picture holds to: it parses and runs no script; every label is laid out inside the
 * picture and inside the room kept for it, the summary too; no two labels overlap.
 */
export function checkLayout(rendered: Rendered): void {
  assert.equal(rendered.parseError, false);
  assert.equal(rendered.scripts, 0);
  const labelled = rendered.elements.filter((e) => e.text !== null);
  for (const { label, text, room } of labelled) {
    assert.ok(text!.width > 5 && text!.height > 5, `${label} has no size`);
    assert.ok(inside(rendered.viewBox, text!), `${label} lies outside the picture`);
    assert.ok(inside(room!, text!), `${label} spills out of its room: ${JSON.stringify([text, room])}`);
  }
  for (const line of rendered.summary) assert.ok(inside(rendered.viewBox, line), "a summary line runs off the picture");
  const overlapping = labelled.flatMap((a, i) =>
    labelled.slice(i + 1).flatMap((b) => (overlap(a.text!, b.text!) ? [`${a.label} / ${b.label}`] : [])),
  );
  assert.deepEqual(overlapping, [], "labels overlap");
}

/** The mean brightness (0 to 255) of the pixels at the given picture coordinates. */
export function brightness(image: Image, viewBox: Rect, points: readonly [number, number][]): number {
  let sum = 0;
  for (const [x, y] of points) {
    const [r, g, b] = image.pixel(Math.round(x - viewBox.x), Math.round(y - viewBox.y));
    sum += (r + g + b) / 3;
  }
  return sum / points.length;
}

/** The points of a rectangle's edge `by` pixels outside it (inside for a negative `by`), its corners left out. */
export function ring(box: Rect, by: number, corner = 6): [number, number][] {
  const points: [number, number][] = [];
  const left = box.x - by;
  const right = box.x + box.width - 1 + by;
  const top = box.y - by;
  const bottom = box.y + box.height - 1 + by;
  for (let x = left + corner; x <= right - corner; x++) points.push([x, top], [x, bottom]);
  for (let y = top + corner; y <= bottom - corner; y++) points.push([left, y], [right, y]);
  return points;
}
