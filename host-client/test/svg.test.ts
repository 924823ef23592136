// The SVG picture of a snapshot, rendered by headless Chromium: the labels where the browser lays
// them out, a screenshot with the boxes and marks painted where the bounds say, and a capture of the
// window beneath them.

import assert from "node:assert/strict";
import { deflateSync, crc32 } from "node:zlib";
import { after, before, test } from "node:test";
import { KivError, openSession, renderSnapshotSvg, type Capture, type Snapshot } from "kiv-host-client";
import { Browser, findChromium } from "./browser.js";
import { brightness, checkLayout, inside, render } from "./picture.js";
import { formDesktop, formSession, PROGRAM, sampleEnv } from "./support.js";

const chromium = findChromium();
const skip = chromium === null ? "chromium not found: set KIV_CHROMIUM or put chromium on the PATH" : false;
let browser: Browser | undefined;
before(() => {
  if (chromium !== null) browser = Browser.launch(chromium);
});
after(() => browser?.close());

test(
  "the sample desktop's picture: every label in it, none overlapping, the pressable marks painted",
  { skip },
  async (t) => {
    const session = await openSession({ program: PROGRAM, pid: 4242, window: 77, env: sampleEnv() });
    t.after(() => session.kill());
    const snapshot = await session.snapshot();
    const { rendered, image } = await render(t, browser!, renderSnapshotSvg(snapshot));
    checkLayout(rendered);

    assert.equal(rendered.elements.length, snapshot.nodes.length);
    const labels = rendered.elements.map((e) => e.label);
    for (const label of ['[0] AXWindow "Groceries"', '[19] AXButton "Save"', '[18] AXStaticText = "Edited"']) {
      assert.ok(labels.includes(label), `${label} in ${labels.join("\n")}`);
    }
    const classes = (index: string) => rendered.elements.find((e) => e.index === index)!.classes;
    assert.match(classes("19"), /\bpressable\b/);
    assert.match(classes("14"), /\bsettable\b/);
    assert.match(classes("3"), /\bdisabled\b/);

    // The pressable marks are blue where the bounds put them.
    const vb = rendered.viewBox;
    assert.equal(image.width, Math.ceil(vb.width));
    assert.equal(rendered.marks.length, snapshot.nodes.filter((n) => n.actions.length > 0).length);
    for (const { cx, cy } of rendered.marks) {
      const [r, g, b] = image.pixel(Math.round(cx - vb.x), Math.round(cy - vb.y));
      assert.ok(b > 150 && r < 80 && g < 150, `mark at ${cx},${cy} is rgb(${r},${g},${b})`);
    }
  },
);

test(
  "a label lies inside its own box where it fits, and a long summary is wrapped inside the picture",
  { skip },
  async (t) => {
    const session = await formSession(t);
    const snapshot = await session.snapshot();
    const { rendered } = await render(t, browser!, renderSnapshotSvg(snapshot));
    checkLayout(rendered);
    const fits = rendered.elements.filter(({ text, box }) => text!.width * 1.05 + 6 <= box.width && box.height >= 14);
    assert.ok(fits.length >= 3, "the form has elements whose labels fit");
    for (const { label, text, box } of fits) assert.ok(inside(box, text!), `${label} lies outside its box`);

    // Sixty elements without bounds make a summary of several lines, each within the picture.
    const win = { window: 12 };
    const lost = Array.from({ length: 60 }, (_, i) => ({
      ...win,
      attributes: { AXRole: "AXStaticText", AXValue: `lost ${i}` },
    }));
    const desktop = formDesktop() as { applications: { windows: { children: object[] }[] }[] };
    desktop.applications[0]!.windows[0]!.children.push(...lost);
    const crowded = await formSession(t, { desktop });
    const many = await render(t, browser!, renderSnapshotSvg(await crowded.snapshot()));
    checkLayout(many.rendered);
    assert.ok(many.rendered.summary.length >= 3, `${many.rendered.summary.length} summary lines`);
  },
);

test("a capture lies beneath the marks where its bounds say; what is not a PNG is refused", { skip }, async (t) => {
  const session = await formSession(t);
  const snapshot = await session.snapshot();
  // A red picture of the window's area (0, 0, 400 x 200), of its own making.
  const capture: Capture = {
    png: solidPng(400, 200, [220, 20, 20]),
    bounds: snapshot.windowBounds,
    width: 400,
    height: 200,
  };
  const svg = renderSnapshotSvg(snapshot, { capture });
  const { rendered, bare } = await render(t, browser!, svg);
  checkLayout(rendered);
  const vb = rendered.viewBox;
  const red = (x: number, y: number) => {
    const [r, g, b] = bare.pixel(Math.round(x - vb.x), Math.round(y - vb.y));
    return r > 200 && g < 60 && b < 60;
  };
  assert.deepEqual([red(2, 2), red(397, 197), red(200, 100)], [true, true, true], "the window's area is the capture");
  assert.deepEqual([red(-4, 100), red(404, 100), red(200, 204)], [false, false, false], "nothing of it lies outside");
  assert.ok(brightness(bare, vb, [[-8, -8]]) > 250, "the margin stays white");

  for (const bad of [
    { ...capture, png: Buffer.from("<svg/>") },
    { ...capture, bounds: { x: 0, y: 0, width: 0, height: 0 } },
  ]) {
    assert.throws(
      () => renderSnapshotSvg(snapshot, { capture: bad }),
      (e: unknown) => e instanceof KivError && e.code === "client_invalid_input" && e.op === "svg",
    );
  }
});

/** A PNG of one colour, 8-bit RGB, written here. */
function solidPng(width: number, height: number, [r, g, b]: [number, number, number]): Buffer {
  const row = Buffer.alloc(1 + width * 3);
  for (let x = 0; x < width; x++) row.set([r, g, b], 1 + x * 3);
  const chunk = (type: string, body: Buffer) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(body.length);
    const typed = Buffer.concat([Buffer.from(type, "latin1"), body]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(typed));
    return Buffer.concat([length, typed, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(Buffer.concat(Array.from({ length: height }, () => row)))),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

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
  const { rendered } = await render(t, browser!, svg);
  checkLayout(rendered);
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
