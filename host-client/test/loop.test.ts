// The host's loop over the stand-in's desktop files: finding elements, acting with confirmation,
// the differences between snapshots, waiting for the window, coordinates and completeness, the
// user's idle time, and a new helper for elements that appeared later.

import assert from "node:assert/strict";
import { test } from "node:test";
import {
  diff,
  find,
  findAll,
  isUnchanged,
  KivError,
  type ElementNode,
  type ElementQuery,
  type Snapshot,
} from "kiv-host-client";
import { desktopEnv, failsWith, formSession, tempDir } from "./support.js";

const WIN = { window: 12 };
const at = (x: number, y: number, w: number, h: number) => ({
  AXPosition: { point: [x, y] },
  AXSize: { size: [w, h] },
  AXEnabled: true,
});
const button = (id: string, title: string, x: number, on_press: object[]) => ({
  id,
  ...WIN,
  attributes: { AXRole: "AXButton", AXTitle: title, ...at(x, 320, 60, 24) },
  actions: ["AXPress"],
  on_press,
});
const setStatus = (value: string) => ({ target: "status", attributes: { AXValue: value } });

/**
 * An editor window at 100, 50: a form with a field and a "Save" button, a status text, and buttons
 * that hide and show the form, set the status to "a" or "b", or close the window; with `late`, the
 * form holds one more button.
 */
function editorDesktop(extra: object = {}, late = false): object {
  return {
    ...extra,
    applications: [
      {
        pid: 3100,
        windows: [
          {
            id: "editor",
            ...WIN,
            attributes: { AXRole: "AXWindow", AXTitle: "Editor", ...at(100, 50, 500, 320) },
            children: [
              {
                id: "form",
                ...WIN,
                attributes: { AXRole: "AXGroup", AXTitle: "Form", ...at(110, 60, 300, 200) },
                children: [
                  {
                    id: "name",
                    ...WIN,
                    attributes: {
                      AXRole: "AXTextField",
                      AXTitle: "Name",
                      AXValue: "",
                      AXSelectedText: "",
                      ...at(120, 70, 200, 24),
                    },
                    settable: ["AXValue", "AXSelectedText"],
                  },
                  button("save", "Save", 120, [setStatus("Saved")]),
                  ...(late
                    ? [{ ...WIN, attributes: { AXRole: "AXButton", AXTitle: "Late", ...at(120, 200, 60, 24) } }]
                    : []),
                ],
              },
              {
                id: "status",
                ...WIN,
                attributes: { AXRole: "AXStaticText", AXValue: "Draft", ...at(110, 270, 200, 20) },
              },
              { id: "nowhere", ...WIN, attributes: { AXRole: "AXStaticText", AXValue: "no bounds", AXEnabled: true } },
              button("hide", "Hide", 190, [{ target: "form", attributes: { AXRole: null } }]),
              button("show", "Show", 260, [{ target: "form", attributes: { AXRole: "AXGroup" } }]),
              button("to-a", "A", 330, [setStatus("a")]),
              button("to-b", "B", 400, [setStatus("b")]),
              button("close", "Close", 540, [{ target: "editor", vanish: true }]),
            ],
          },
        ],
      },
    ],
  };
}

async function editor(t: { after(fn: () => Promise<void> | void): void }, extra: object = {}) {
  const session = await formSession(t, { desktop: editorDesktop(extra) });
  return { session, snapshot: await session.snapshot() };
}

function named(snapshot: Snapshot, name: string): ElementNode {
  const node = find(snapshot, { name });
  assert.ok(node, `no element named ${name}`);
  return node;
}

const names = (nodes: readonly ElementNode[]) => nodes.map((node) => node.name ?? `(${node.role} ${node.value})`);

test("find and findAll: by role, name, value, what an element offers, and below an element", async (t) => {
  const { snapshot } = await editor(t);
  const form = named(snapshot, "Form").handle;
  const cases: [ElementQuery, string[]][] = [
    [{ role: "AXButton", name: "Save" }, ["Save"]],
    [{ name: /^s/i }, ["Save", "Show"]],
    [{ name: /o/g }, ["Editor", "Form", "Show", "Close"]],
    [{ value: "Draft" }, ["(AXStaticText Draft)"]],
    [{ value: /bounds/ }, ["(AXStaticText no bounds)"]],
    [{ settable: "AXSelectedText" }, ["Name"]],
    [{ settable: false, pressable: false, role: "AXGroup" }, ["Form"]],
    [{ within: form }, ["Name", "Save"]],
    [{ within: form, pressable: true }, ["Save"]],
    [{ role: "AXButton", enabled: false }, []],
    [{ role: "AXSlider" }, []],
  ];
  for (const [query, expected] of cases) {
    assert.deepEqual(
      names(findAll(snapshot, query)),
      expected,
      JSON.stringify(query, (_k, v) => (v instanceof RegExp ? String(v) : v)),
    );
  }
  // The same /g expression finds the same elements again: no state is kept between calls.
  const again = /o/g;
  assert.deepEqual(names(findAll(snapshot, { name: again })), names(findAll(snapshot, { name: again })));
  assert.equal(find(snapshot, { role: "AXButton" })?.name, "Save");
  assert.equal(find(snapshot, { name: "Nothing" }), undefined);

  const loose = { role: "AXButton", label: "Save" } as unknown as ElementQuery;
  for (const bad of [
    loose,
    { name: 3 } as unknown as ElementQuery,
    { settable: "AXTitle" } as unknown as ElementQuery,
  ]) {
    assert.throws(
      () => findAll(snapshot, bad),
      (e: unknown) => e instanceof KivError && e.code === "client_invalid_input" && e.op === "find",
    );
  }
});

test("every node's bounds relative to the window, the window's bounds, and the elements no parent lists", async (t) => {
  const { session, snapshot } = await editor(t);
  assert.deepEqual(snapshot.windowBounds, { height: 320, width: 500, x: 100, y: 50 });
  assert.deepEqual(snapshot.nodes[0]!.boundsInWindow, { height: 320, width: 500, x: 0, y: 0 });
  assert.deepEqual(named(snapshot, "Name").boundsInWindow, { height: 24, width: 200, x: 20, y: 20 });
  assert.deepEqual(find(snapshot, { value: "no bounds" })!.boundsInWindow, { height: 0, width: 0, x: 0, y: 0 });
  assert.deepEqual((await session.inspect(named(snapshot, "Save").handle)).node.boundsInWindow, {
    height: 24,
    width: 60,
    x: 20,
    y: 270,
  });
  assert.deepEqual([snapshot.orphans, snapshot.atNodeLimit], [[], false]);

  // The form can no longer be observed: its field and button stay listed, by no parent.
  await session.press(named(snapshot, "Hide").handle);
  const hidden = await session.snapshot();
  assert.equal(find(hidden, { name: "Form" }), undefined);
  assert.deepEqual(hidden.orphans, [named(snapshot, "Name").handle, named(snapshot, "Save").handle]);
});

test("atNodeLimit tells that the walk's cap of 512 elements may have cut the tree", async (t) => {
  const cells = Array.from({ length: 600 }, (_, i) => ({
    ...WIN,
    attributes: { AXRole: "AXCell", AXValue: `cell ${i}`, ...at(0, i, 10, 1) },
  }));
  const desktop = {
    applications: [
      { pid: 3100, windows: [{ ...WIN, attributes: { AXRole: "AXWindow", ...at(0, 0, 100, 700) }, children: cells }] },
    ],
  };
  const session = await formSession(t, { desktop });
  const snapshot = await session.snapshot();
  assert.deepEqual([snapshot.nodes.length, snapshot.atNodeLimit], [512, true]);
});

test("diff: what left, what came back, and per element the fields that changed", async (t) => {
  const { session, snapshot: before } = await editor(t);
  await session.press(named(before, "Hide").handle);
  await session.press(named(before, "Save").handle);
  const hidden = await session.snapshot();
  const leaving = diff(before, hidden);
  assert.deepEqual(names(leaving.left), ["Form"]);
  assert.deepEqual(leaving.cameBack, []);
  const byName = (changes: typeof leaving) =>
    Object.fromEntries(changes.changed.map((c) => [c.after.name ?? c.after.value, c.fields]));
  assert.deepEqual(byName(leaving), { Editor: ["children"], Saved: ["value"] });
  assert.equal(leaving.changed.find((c) => c.fields.includes("value"))?.before.value, "Draft");

  await session.press(named(hidden, "Show").handle);
  const shown = await session.snapshot();
  const back = diff(hidden, shown);
  assert.deepEqual([names(back.left), names(back.cameBack)], [[], ["Form"]]);
  assert.ok(isUnchanged(diff(shown, await session.snapshot())));
});

test("a confirmed set reads the value back; a write that reports success and does nothing is seen", async (t) => {
  const { session, snapshot } = await editor(t);
  const field = named(snapshot, "Name").handle;
  // Each confirmation observes the field again: it can be acted on once more without a snapshot.
  // The helper reads back at most 1024 code units; a surrogate pair cut there reads as U+FFFD.
  const cases: [text: string, readBack: string][] = [
    ["Ada", "Ada"],
    ["x".repeat(2000), "x".repeat(1024)],
    ["a".repeat(1023) + "😀" + "b".repeat(10), "a".repeat(1023) + "\ufffd"],
    ["a".repeat(1022) + "😀" + "b".repeat(10), "a".repeat(1022) + "😀"],
  ];
  for (const [text, readBack] of cases) {
    const set = await session.setString(field, "AXValue", text, { confirm: true });
    assert.deepEqual(
      [set.outcome, set.value, set.confirmed, set.node?.handle],
      ["dispatched", readBack, true, field],
      `a text of ${text.length} code units`,
    );
  }
  // The stand-in stores a selected text beside the value: the set is dispatched, the value unchanged.
  const selected = await session.setString(field, "AXSelectedText", "Lovelace", { confirm: true });
  assert.deepEqual([selected.outcome, selected.confirmed], ["dispatched", false]);
  const plain = await session.setString(field, "AXValue", "Ada");
  assert.deepEqual(plain, { outcome: "dispatched" });
});

test("a confirmed press reports what changed in the window, and that the window closed", async (t) => {
  const { session, snapshot } = await editor(t);
  const pressed = await session.press(named(snapshot, "Save").handle, { confirm: true });
  assert.equal(pressed.outcome, "dispatched");
  assert.equal(pressed.before, snapshot);
  assert.equal(pressed.after, session.lastSnapshot);
  assert.deepEqual(
    pressed.changes.changed.map((c) => [c.before.value, c.after.value, c.fields]),
    [["Draft", "Saved", ["value"]]],
  );
  // The confirmation observed the window again: the button can be pressed again at once.
  assert.equal((await session.press(named(snapshot, "Save").handle)).outcome, "dispatched");

  const closed = await session.press(named(pressed.after!, "Close").handle, { confirm: true });
  assert.equal(closed.after, null);
  assert.equal(closed.changes.left.length, pressed.after!.nodes.length);
  await failsWith(session.press(named(snapshot, "Save").handle, { confirm: true }), {
    code: "computer_observation_stale",
    op: "perform",
  });
});

test("waitFor takes snapshots until the condition holds; running out leaves the session open", async (t) => {
  const { session, snapshot } = await editor(t);
  const status = (s: Snapshot) => find(s, { role: "AXStaticText", value: /./ })?.value;
  setTimeout(() => void session.press(named(snapshot, "Save").handle), 300);
  const started = Date.now();
  const saved = await session.waitFor((s) => status(s) === "Saved", { timeoutMs: 5000, intervalMs: 20 });
  assert.equal(status(saved), "Saved");
  assert.ok(Date.now() - started >= 250, "it waited for the press");

  const error = await failsWith(
    session.waitFor((s) => status(s) === "never", { timeoutMs: 300, intervalMs: 20 }),
    {
      code: "client_wait_timeout",
      op: "wait_for",
    },
  );
  assert.equal(status(error.snapshot!), "Saved");
  assert.equal(session.state, "open");
  const thrown = new Error("the host's own fault");
  await assert.rejects(
    session.waitFor(() => {
      throw thrown;
    }),
    (e: unknown) => e === thrown,
  );
  for (const options of [{ timeoutMs: 0 }, { timeoutMs: -1 }, { intervalMs: -5 }, { intervalMs: Infinity }]) {
    await failsWith(
      session.waitFor(() => true, options),
      { code: "client_invalid_input", op: "wait_for" },
    );
  }
});

/**
 * A window with a clock whose every reading differs from the one before, whatever the time between
 * them: each read of an attribute that has a value moves the clock on. A reading sees AXTitle, then
 * AXValue, then AXEnabled, so the clock goes from a title to a value and back, each read once.
 */
const clockDesktop = {
  applications: [
    {
      pid: 3100,
      windows: [
        {
          ...WIN,
          attributes: { AXRole: "AXWindow", ...at(0, 0, 200, 100) },
          children: [
            {
              id: "clock",
              ...WIN,
              attributes: {
                AXRole: "AXStaticText",
                AXTitle: "tick",
                AXValue: null,
                ...at(10, 10, 50, 20),
                AXEnabled: null,
              },
              on_copy: {
                AXTitle: [{ target: "clock", attributes: { AXTitle: null, AXEnabled: "next" } }],
                AXEnabled: [{ target: "clock", attributes: { AXValue: "tock", AXEnabled: null } }],
                AXValue: [{ target: "clock", attributes: { AXTitle: "tick", AXValue: null } }],
              },
            },
          ],
        },
      ],
    },
  ],
};

test("settle waits until two snapshots quietMs apart are equal, and times out while the window changes", async (t) => {
  const { session } = await editor(t);
  const settled = await session.settle({ quietMs: 150, timeoutMs: 5000 });
  assert.ok(isUnchanged(diff(settled, await session.snapshot())));
  await failsWith(session.settle({ quietMs: -1 }), { code: "client_invalid_input", op: "settle" });

  const ticking = await formSession(t, { desktop: clockDesktop });
  const first = await ticking.snapshot();
  const second = await ticking.snapshot();
  const clock = (s: Snapshot) => [s.nodes[1]?.name, s.nodes[1]?.value];
  assert.notDeepEqual(clock(first), clock(second), "the clock moves at every reading");
  assert.deepEqual(clock(await ticking.snapshot()), clock(first));
  const restless = await failsWith(ticking.settle({ quietMs: 150, timeoutMs: 800 }), {
    code: "client_wait_timeout",
    op: "settle",
  });
  assert.ok(restless.snapshot !== undefined);
});

test("a wait that runs out while a snapshot is in flight ends at its time-out, and the session goes on", async (t) => {
  // Every accessibility call takes 20 ms: a snapshot takes several hundred.
  const { session } = await editor(t, { call_latency_us: 20_000 });
  const started = Date.now();
  await failsWith(session.settle({ quietMs: 0, timeoutMs: 200 }), { code: "client_wait_timeout", op: "settle" });
  assert.ok(Date.now() - started < 2000, "it ended at its time-out, not after the snapshots");
  assert.equal(session.state, "open");
  assert.ok((await session.humanInput()).lastInput instanceof Date);
});

test("humanInput gives the idle time, and userActiveWithin tells a host when to yield", async (t) => {
  const idle = await formSession(t, { desktop: editorDesktop({ idle_seconds: 2.5 }) });
  const input = await idle.humanInput();
  assert.ok(Math.abs(input.idleMs! - 2500) < 1000, `idle ${input.idleMs} ms`);
  assert.deepEqual([await idle.userActiveWithin(10_000), await idle.userActiveWithin(1000)], [true, false]);
  await failsWith(idle.userActiveWithin(-1), { code: "client_invalid_input", op: "human_input" });

  const unknown = await formSession(t, { desktop: editorDesktop({ idle_seconds: "nan" }) });
  assert.deepEqual(await unknown.humanInput(), { lastInput: null, lastInputMs: null, idleMs: null });
  assert.equal(await unknown.userActiveWithin(1e9), false);
});

test("a session never lists an element that appeared after its first snapshot; refresh does", async (t) => {
  const dir = tempDir(t);
  const session = await formSession(t, { env: desktopEnv(dir, editorDesktop()) });
  const snapshot = await session.snapshot();
  // The desktop changes: a helper started from now on sees the form with one more button.
  desktopEnv(dir, editorDesktop({}, true));
  assert.equal(find(await session.snapshot(), { name: "Late" }), undefined);

  const { session: next, snapshot: fresh } = await session.refresh();
  t.after(() => next.kill());
  assert.equal(session.state, "closed");
  assert.ok(find(fresh, { name: "Late", within: find(fresh, { name: "Form" })!.handle }));
  const kept = fresh.nodes.filter((node) => snapshot.nodes.some((old) => old.handle === node.handle));
  assert.deepEqual(kept, [], "the new helper's handles are new");
  await failsWith(next.inspect(snapshot.nodes[0]!.handle), { code: "computer_observation_stale", op: "inspect" });
});
