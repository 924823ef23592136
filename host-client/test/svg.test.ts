// The SVG picture of a snapshot, rendered by headless Chromium: the labels as the browser's DOM
// holds them, where the browser lays them out, and a screenshot with the boxes and marks painted
// where the bounds say.

import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { after, before, test } from "node:test";
import { openSession, renderSnapshotSvg, type Snapshot } from "kiv-host-client";
import { Browser, findChromium } from "./browser.js";
import { formSession, PROGRAM, sampleEnv, tempDir } from "./support.js";

const chromium = findChromium();
const skip = chromium === null ? "chromium not found: set KIV_CHROMIUM or put chromium on the PATH" : false;
let browser: Browser | undefined;
before(() => {
  if (chromium !== null) browser = Browser.launch(chromium);
});
after(() => browser?.close());

interface Rendered {
  parseError: boolean;
  scripts: number;
  viewBox: { x: number; y: number; width: number; height: number };
  elements: {
    index: string;
    classes: string;
    label: string;
    box: { x: number; y: number; width: number; height: number };
  }[];
  marks: { cx: number; cy: number }[];
}

/** Writes the SVG, loads it in Chromium and reads back what the browser made of it. */
async function render(t: { after(fn: () => void): void }, svg: string) {
  const file = join(tempDir(t), "snapshot.svg");
  writeFileSync(file, svg);
  const size = /width="([\d.]+)" height="([\d.]+)"/.exec(svg)!;
  const page = await browser!.open(pathToFileURL(file).href, Number(size[1]), Number(size[2]));
  const rendered = await page.evaluate<Rendered>(`(() => {
    const svg = document.documentElement;
    const vb = svg.viewBox.baseVal;
    return {
      parseError: document.getElementsByTagName("parsererror").length > 0 || svg.localName !== "svg",
      scripts: document.getElementsByTagName("script").length,
      viewBox: { x: vb.x, y: vb.y, width: vb.width, height: vb.height },
      elements: [...document.querySelectorAll("g.element")].map((g) => {
        const text = document.querySelector('text.label[data-index="' + g.dataset.index + '"]');
        const b = text.getBBox();
        return { index: g.dataset.index, classes: g.getAttribute("class"), label: text.textContent,
                 box: { x: b.x, y: b.y, width: b.width, height: b.height } };
      }),
      marks: [...document.querySelectorAll("g.marks > circle.mark-press")]
        .map((c) => ({ cx: c.cx.baseVal.value, cy: c.cy.baseVal.value })),
    };
  })()`);
  return { rendered, image: await page.screenshot() };
}

test(
  "the sample desktop's snapshot renders with every label, in the picture, and pressable marks painted",
  { skip },
  async (t) => {
    const session = await openSession({ program: PROGRAM, pid: 4242, window: 77, env: sampleEnv() });
    t.after(() => session.kill());
    const snapshot = await session.snapshot();
    const { rendered, image } = await render(t, renderSnapshotSvg(snapshot));

    assert.equal(rendered.parseError, false);
    assert.equal(rendered.elements.length, snapshot.nodes.length);
    const labels = rendered.elements.map((e) => e.label);
    assert.ok(labels.includes('[0] AXWindow "Groceries"'), labels.join("\n"));
    assert.ok(labels.includes('[19] AXButton "Save"'));
    assert.ok(labels.includes('[18] AXStaticText = "Edited"'));
    const save = rendered.elements.find((e) => e.label.startsWith("[19]"))!;
    assert.match(save.classes, /\bpressable\b/);
    assert.match(rendered.elements.find((e) => e.label.startsWith("[14]"))!.classes, /\bsettable\b/);
    assert.match(rendered.elements.find((e) => e.label.startsWith("[3]"))!.classes, /\bdisabled\b/);

    // Every label was laid out with a font, inside the picture, and no two labels overlap.
    const vb = rendered.viewBox;
    for (const { label, box } of rendered.elements) {
      assert.ok(box.width > 20 && box.height > 5, `${label} has no size`);
      assert.ok(
        box.x >= vb.x &&
          box.y >= vb.y &&
          box.x + box.width <= vb.x + vb.width &&
          box.y + box.height <= vb.y + vb.height,
        `${label} lies outside`,
      );
    }
    const boxes = rendered.elements.map((e) => e.box);
    const overlapping = boxes.flatMap((a, i) =>
      boxes
        .slice(i + 1)
        .filter((b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height)
        .map(() => i),
    );
    assert.deepEqual(overlapping, [], "labels overlap");

    // The screenshot is no blank page: the pressable marks are blue where the bounds put them.
    assert.equal(image.width, Math.ceil(vb.width));
    let painted = 0;
    for (let y = 0; y < image.height; y += 2)
      for (let x = 0; x < image.width; x += 2) if (image.pixel(x, y).some((c) => c < 200)) painted++;
    assert.ok(painted > 500, `only ${painted} painted pixels`);
    assert.equal(rendered.marks.length, snapshot.nodes.filter((n) => n.actions.length > 0).length);
    for (const { cx, cy } of rendered.marks) {
      const [r, g, b] = image.pixel(Math.round(cx - vb.x), Math.round(cy - vb.y));
      assert.ok(b > 150 && r < 80 && g < 150, `mark at ${cx},${cy} is rgb(${r},${g},${b})`);
    }
  },
);

test("names and values from the target application cannot break out of the picture", { skip }, async (t) => {
  const win = { window: 12 };
  const at = (x: number, y: number) => ({
    AXPosition: { point: [x, y] },
    AXSize: { size: [180, 30] },
    AXEnabled: true,
  });
  const desktop = {
    applications: [
      {
        pid: 3100,
        windows: [
          {
            ...win,
            attributes: {
              AXRole: "AXWindow",
              AXTitle: 'Report <b>&amp; "x"</b>',
              AXPosition: { point: [0, 0] },
              AXSize: { size: [400, 300] },
            },
            children: [
              {
                ...win,
                attributes: { AXRole: "AXButton", AXTitle: "<script>alert(1)</script>", ...at(10, 40) },
                actions: ["AXPress"],
              },
              {
                ...win,
                attributes: {
                  AXRole: "AXTextField",
                  AXTitle: "bell\u0007 ]]> \u{1F600}",
                  AXValue: "line\nbreak",
                  ...at(10, 90),
                },
                settable: ["AXValue"],
              },
              { ...win, attributes: { AXRole: "AXStaticText", AXValue: "nowhere", AXEnabled: true } },
            ],
          },
        ],
      },
    ],
  };
  const session = await formSession(t, { desktop });
  const snapshot: Snapshot = await session.snapshot();
  const svg = renderSnapshotSvg(snapshot);
  const { rendered } = await render(t, svg);

  assert.equal(rendered.parseError, false);
  assert.equal(rendered.scripts, 0);
  assert.deepEqual(
    rendered.elements.map((e) => e.label),
    [
      '[0] AXWindow "Report <b>&amp; "x"</b>"',
      '[1] AXButton "<script>alert(1)</script>"',
      '[2] AXTextField "bell\ufffd ]]> \u{1F600}" = "line break"',
    ],
  );
  // The element without bounds is drawn as no box but named in the summary.
  const summary = [...svg.matchAll(/<text class="summary"[^>]*>([^<]*)<\/text>/g)].map((m) => m[1]).join(" ");
  assert.match(summary, /without bounds or outside the picture: \[3\] AXStaticText/);
});
