// What the helper would refuse is refused by the client, before anything is written, and the
// conversation goes on: each refusal below leaves the trace of written lines unchanged, and the
// element's observation unused (a perform that reached the helper would have used it up).

import assert from "node:assert/strict";
import { test } from "node:test";
import { KivError, openSession, type Handle, type Session, type StringAttribute } from "kiv-host-client";
import { formSession, PROGRAM } from "./support.js";

test("client-side refusals send nothing and keep the conversation and the observation", async (t) => {
  const sent: string[] = [];
  const session = await formSession(t, { trace: (direction, line) => direction === "sent" && sent.push(line) });
  const { nodes } = await session.snapshot();
  const email = nodes.find((node) => node.name === "Email")!.handle;
  const loose = session as unknown as Record<string, (...args: unknown[]) => Promise<unknown>>;

  const refusals: [string, string, (s: Session) => Promise<unknown>][] = [
    ["a text of 2001 UTF-16 units", "perform", (s) => s.setString(email, "AXValue", "x".repeat(2001))],
    [
      "1001 characters outside the BMP (2002 units)",
      "perform",
      (s) => s.setString(email, "AXValue", "\u{1F600}".repeat(1001)),
    ],
    ["an empty AXSelectedText", "perform", (s) => s.setString(email, "AXSelectedText", "")],
    ["an unpaired high surrogate", "perform", (s) => s.setString(email, "AXValue", "a\ud800b")],
    ["an unpaired low surrogate at the end", "perform", (s) => s.setString(email, "AXValue", "ab\udc00")],
    ["an attribute the wire does not carry", "perform", (s) => s.setString(email, "AXTitle" as StringAttribute, "x")],
    ["a text that is not a string", "perform", () => loose["setString"]!.call(session, email, "AXValue", 42)],
    ["a handle in upper case", "perform", (s) => s.press(email.toUpperCase() as Handle)],
    ["a handle with a space", "inspect", (s) => s.inspect(`${email} ` as Handle)],
    ["a handle that is not a UUID", "perform", (s) => s.press("save-button" as Handle)],
    ["a handle that is not a string", "inspect", () => loose["inspect"]!.call(session, 7)],
    [
      "a raw text of two lines",
      "raw",
      (s) => s.raw('{"op":"snapshot","request":"a"}\n{"op":"snapshot","request":"b"}'),
    ],
    ["a deadline of 0", "human_input", (s) => s.humanInput({ deadlineMs: 0 })],
    ["a negative deadline", "snapshot", (s) => s.snapshot({ deadlineMs: -5 })],
    ["a deadline that is not a number", "snapshot", (s) => s.snapshot({ deadlineMs: NaN })],
  ];
  for (const [what, op, call] of refusals) {
    const error = await call(session).then(
      () => assert.fail(`${what}: accepted`),
      (e: unknown) => e,
    );
    assert.ok(error instanceof KivError, `${what}: ${String(error)}`);
    assert.deepEqual(
      [error.code, error.op, error.requestId, error.exit],
      ["client_invalid_input", op, undefined, undefined],
      what,
    );
  }
  assert.equal(sent.length, 1, "only the snapshot was written");

  // The limits themselves are accepted, and the observation from the snapshot is still there.
  assert.deepEqual(await session.setString(email, "AXValue", "x".repeat(2000)), { outcome: "dispatched" });
  await session.inspect(email);
  assert.deepEqual(await session.setString(email, "AXValue", "\u{1F600}".repeat(1000)), { outcome: "dispatched" });
  await session.inspect(email);
  assert.deepEqual(await session.setString(email, "AXValue", ""), { outcome: "dispatched" });
  assert.equal(session.state, "open");
});

test("a pid or window that the program's command line refuses is refused before any helper starts", async () => {
  const targets = [
    [0, 1],
    [-1, 1],
    [2 ** 31, 1],
    [1.5, 1],
    ["12", 1],
    [1, 0],
    [1, 2 ** 32],
    [1, -1],
  ] as const;
  for (const [pid, window] of targets) {
    const error = await openSession({ program: PROGRAM, pid: pid as number, window }).then(
      () => null,
      (e: unknown) => e,
    );
    assert.ok(error instanceof KivError, `pid ${pid}, window ${window}: ${String(error)}`);
    assert.deepEqual([error.code, error.op], ["client_invalid_input", "open"], `pid ${pid}, window ${window}`);
  }
  const deadline = await openSession({ program: PROGRAM, pid: 1, window: 1, deadlineMs: -1 }).then(
    () => null,
    (e: unknown) => e,
  );
  assert.ok(deadline instanceof KivError);
  assert.deepEqual([deadline.code, deadline.op], ["client_invalid_input", "open"]);
});
