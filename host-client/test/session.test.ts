// Sessions against the real program over the stand-in's desktop files: a whole conversation,
// pipelining, deadlines, helpers that are killed, refuse a line or crash, and finding the program.

import assert from "node:assert/strict";
import { chmodSync, mkdirSync, readFileSync, symlinkSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { test } from "node:test";
import { KivError, openSession, resolveProgram, type ElementNode, type Snapshot } from "kiv-host-client";
import {
  desktopEnv,
  eventually,
  failsWith,
  formDesktop,
  formSession,
  FORM_PID,
  isGone,
  PACKAGE_DIR,
  PROGRAM,
  tempDir,
} from "./support.js";

function byName(snapshot: Snapshot, name: string): ElementNode {
  const node = snapshot.nodes.find((candidate) => candidate.name === name);
  assert.ok(node, `no element named ${name}`);
  return node;
}

/** The request ids of the lines a session wrote, in order. */
function sentIds(lines: readonly string[]): string[] {
  return lines.map((line) => (JSON.parse(line) as { request: string }).request);
}

test("a whole conversation: snapshot, press, set, inspect, human input, close", async (t) => {
  const sent: string[] = [];
  const desktop = { ...formDesktop(), idle_seconds: 2.5 };
  const session = await formSession(t, {
    desktop,
    trace: (direction, line) => direction === "sent" && sent.push(line),
  });

  const snapshot = await session.snapshot();
  assert.equal(snapshot.pid, FORM_PID);
  assert.equal(snapshot.window, "12");
  assert.deepEqual(
    snapshot.nodes.map((n) => [n.role, n.name, n.value]),
    [
      ["AXWindow", "Sign up", null],
      ["AXTextField", "Email", ""],
      ["AXButton", "Send", null],
      ["AXButton", "Delete", null],
      ["AXStaticText", null, "Draft"],
    ],
  );
  const [root] = snapshot.nodes;
  assert.deepEqual(
    root?.children,
    snapshot.nodes.slice(1).map((n) => n.handle),
  );
  const send = byName(snapshot, "Send");
  const email = byName(snapshot, "Email");
  const remove = byName(snapshot, "Delete");
  const status = snapshot.nodes[4]!;
  assert.deepEqual(send.bounds, { height: 28, width: 80, x: 20, y: 60 });
  assert.deepEqual([send.actions, send.settableStringAttributes, send.enabled], [["AXPress"], [], true]);
  assert.deepEqual([email.actions, email.settableStringAttributes], [[], ["AXValue", "AXSelectedText"]]);
  assert.deepEqual([remove.actions, remove.enabled], [[], false]);

  assert.deepEqual(await session.press(send.handle), { outcome: "dispatched" });
  // One observation allows one perform: the second press is stale until the element is observed again.
  const stale = await failsWith(session.press(send.handle), { code: "computer_observation_stale", op: "perform" });
  assert.equal(stale.requestId, sentIds(sent).at(-1));
  assert.equal((await session.inspect(status.handle)).node.value, "Sent");
  assert.deepEqual(await session.press((await session.inspect(send.handle)).node.handle), { outcome: "dispatched" });

  assert.deepEqual(await session.setString(email.handle, "AXValue", "ada@example.org"), { outcome: "dispatched" });
  const inspected = await session.inspect(email.handle);
  assert.deepEqual([inspected.node.value, inspected.pid, inspected.window], ["ada@example.org", FORM_PID, "12"]);
  await failsWith(session.press(remove.handle), { code: "computer_capability_missing", op: "perform" });

  const input = await session.humanInput();
  assert.ok(input.lastInput instanceof Date);
  assert.equal(input.lastInput.getTime(), Math.trunc(input.lastInputMs!));
  assert.ok(Math.abs(Date.now() - 2500 - input.lastInputMs!) < 2000, `last input ${input.lastInputMs}`);

  await session.close();
  assert.equal(session.state, "closed");
  assert.deepEqual(session.end?.exit, { status: 0, signal: null });
  const count = sent.length;
  await failsWith(session.snapshot(), { code: "client_session_closed", op: "snapshot" });
  assert.equal(sent.length, count, "a closed session sends nothing");
  await session.close(); // a second close waits for the same end
});

test("100 requests in flight at once are each answered with their own result", async (t) => {
  // The helper runs behind a gate that holds its answers back until the whole batch has arrived.
  const dir = tempDir(t);
  const gate = join(dir, "gate");
  const record = join(dir, "record");
  const holder = join(PACKAGE_DIR, "build", "tests", "hold-answers.js");
  writeFileSync(
    gate,
    `#!/bin/sh\nexec ${JSON.stringify(process.execPath)} ${JSON.stringify(holder)} ${JSON.stringify(PROGRAM)} "$@"\n`,
  );
  chmodSync(gate, 0o755);
  const env = { ...desktopEnv(dir, formDesktop()), KIV_TEST_HOLD_LINES: "101", KIV_TEST_RECORD: record };
  const session = await formSession(t, { program: gate, env });
  const { nodes } = await session.snapshot();
  const requests: Promise<unknown>[] = [];
  const expected: unknown[] = [];
  for (let i = 0; i < 100; i++) {
    const node = nodes[i % nodes.length]!;
    if (i % 10 === 9) {
      requests.push(session.snapshot().then((s) => s.nodes.length));
      expected.push(nodes.length);
    } else if (i % 10 === 4) {
      requests.push(session.humanInput().then((h) => h.lastInput instanceof Date));
      expected.push(true);
    } else {
      requests.push(session.inspect(node.handle).then((r) => r.node.handle));
      expected.push(node.handle);
    }
  }
  assert.deepEqual(await Promise.all(requests), expected);
  assert.equal(readFileSync(record, "utf8"), "101", "the helper had read all 100 before it answered the first");
});

test("a deadline that passes kills the helper, fails every pending request, and the next session works", async (t) => {
  // Every accessibility call takes 5 ms: a first snapshot makes dozens of them.
  const desktop = formDesktop({ call_latency_us: 5000 });
  const sent: string[] = [];
  const session = await formSession(t, {
    desktop,
    trace: (direction, line) => direction === "sent" && sent.push(line),
  });
  const before = await session.snapshot({ deadlineMs: 60_000 });

  const slow = session.snapshot({ deadlineMs: 30 });
  const behind = session.humanInput();
  const [slowId, behindId] = sentIds(sent).slice(-2);
  await failsWith(slow, { code: "client_timeout", op: "snapshot", requestId: slowId! });
  await failsWith(behind, { code: "client_timeout", op: "human_input", requestId: behindId! });
  assert.equal(session.state, "ended");
  assert.ok(await eventually(() => isGone(session.helperPid)), "the helper was killed");
  assert.equal((await session.ended).reason, "timeout");
  await failsWith(session.inspect(before.nodes[0]!.handle), { code: "client_session_closed", op: "inspect" });

  const next = await session.reopen();
  t.after(() => next.kill());
  assert.notEqual(next.helperPid, session.helperPid);
  assert.ok((await next.humanInput()).lastInput instanceof Date);
  // A new helper starts with no handles: the old ones are stale by design.
  await failsWith(next.inspect(before.nodes[1]!.handle), { code: "computer_observation_stale", op: "inspect" });
  const after = await next.snapshot({ deadlineMs: 60_000 });
  assert.equal(after.nodes.length, before.nodes.length);
  assert.notEqual(after.nodes[0]!.handle, before.nodes[0]!.handle);
});

test("a helper killed from outside fails its pending request as a crash, with the signal", async (t) => {
  const session = await formSession(t, { desktop: formDesktop({ call_latency_us: 5000 }) });
  const pending = session.snapshot();
  process.kill(session.helperPid, "SIGKILL");
  await failsWith(pending, {
    code: "client_helper_crashed",
    op: "snapshot",
    exit: { status: null, signal: "SIGKILL" },
  });

  const idle = await formSession(t);
  process.kill(idle.helperPid, "SIGTERM");
  assert.deepEqual(await idle.ended.then((end) => [end.reason, end.exit]), [
    "crashed",
    { status: null, signal: "SIGTERM" },
  ]);
  assert.equal(idle.state, "ended");
  await failsWith(idle.humanInput(), { code: "client_session_closed", op: "human_input" });
});

test("a line the helper refuses, sent raw, ends the conversation: it and the requests after it fail", async (t) => {
  const session = await formSession(t);
  const answer = await session.raw('["human_input","h1"]');
  assert.equal(answer.response.ok, true);
  assert.match(answer.line, /^\{"ok":true,"request":"h1","result":\{"last_input_ms":/);

  const refused = session.raw('{"op":"snapshot","request":"r1","extra":1}');
  const behind = session.snapshot();
  const exit = { status: 0, signal: null };
  await failsWith(refused, { code: "client_helper_refused", op: "raw", exit, requestId: "r1" });
  await failsWith(behind, { code: "client_helper_refused", op: "snapshot", exit });
  assert.equal((await session.ended).reason, "refused");
});

test("a helper that exits with another status is reported as a crash, with what it wrote", async (t) => {
  // The stand-in ends the process with status 70 on a desktop file that does not fit its format.
  const env = desktopEnv(tempDir(t), { applications: 5 });
  const session = await formSession(t, { env });
  const exit = { status: 70, signal: null };
  const error = await failsWith(session.snapshot(), { code: "client_helper_crashed", op: "snapshot", exit });
  assert.ok(error.message.includes("macsim: "), "what the helper wrote is in the message");
});

test("answers that do not fit the protocol kill the helper", async (t) => {
  const dir = tempDir(t);
  const cases = [
    { name: "wrong id", answer: '{"ok":true,"request":"other","result":{"last_input_ms":null}}' },
    { name: "not JSON", answer: "hello" },
    { name: "wrong shape", answer: '{"ok":true,"request":"k1","result":{"last_input_ms":"soon"}}' },
    { name: "unknown code", answer: '{"code":"computer_busy","ok":false,"request":"k1"}' },
    { name: "two answers", answer: '{"ok":true,"request":"k1","result":{"last_input_ms":null}}\nextra' },
  ];
  for (const [i, { name, answer }] of cases.entries()) {
    // A helper of the test's own that reads one line, writes a fixed answer and waits.
    const program = join(dir, `helper-${i}`);
    writeFileSync(program, `#!/bin/sh\nread -r line\nprintf '%s\\n' '${answer}'\nexec sleep 30\n`);
    chmodSync(program, 0o755);
    const session = await openSession({ program, pid: 1, window: 1 });
    t.after(() => session.kill());
    const input = session.humanInput();
    if (name === "two answers") {
      await input; // the first line answers the request; the second answers none
    } else {
      await failsWith(input, { code: "client_protocol_error", op: "human_input", requestId: "k1" });
    }
    assert.deepEqual(await session.ended.then((end) => [end.reason, end.exit.signal]), ["protocol", "SIGKILL"], name);
  }
});

test("the program is the given path, else $KIV_COMPUTER_USE, else kiv-computer-use on the PATH", async (t) => {
  const dir = tempDir(t);
  const bin = join(dir, "bin");
  const notExecutable = join(dir, "plain");
  mkdirSync(bin);
  writeFileSync(notExecutable, "");
  symlinkSync(PROGRAM, join(bin, "kiv-computer-use"));
  mkdirSync(join(dir, "other"));
  writeFileSync(join(dir, "other", "kiv-computer-use"), ""); // not executable: passed over

  assert.equal(resolveProgram(PROGRAM, {}), resolve(PROGRAM));
  assert.equal(resolveProgram(undefined, { KIV_COMPUTER_USE: PROGRAM, PATH: bin }), resolve(PROGRAM));
  assert.equal(
    resolveProgram(undefined, { PATH: ["relative", join(dir, "other"), bin].join(":") }),
    join(bin, "kiv-computer-use"),
  );
  for (const [explicit, env] of [
    [join(dir, "missing"), {}],
    [notExecutable, {}],
    [undefined, { KIV_COMPUTER_USE: join(dir, "missing"), PATH: bin }],
    [undefined, { PATH: join(dir, "other") }],
  ] as const) {
    assert.throws(
      () => resolveProgram(explicit, env),
      (e: unknown) => e instanceof KivError && e.code === "client_program_not_found" && e.op === "open",
    );
  }
  const missing = openSession({ program: join(dir, "missing"), pid: 1, window: 1 });
  await failsWith(missing, { code: "client_program_not_found", op: "open" });
});

test("over AT-SPI, computer_permission_required says that the accessibility bus does not answer", async (t) => {
  const dir = tempDir(t);
  // The stand-in under the AT-SPI build's name: the client tells the build by the program's name.
  const atspi = join(dir, "kiv-computer-use-atspi");
  symlinkSync(PROGRAM, atspi);
  const env = desktopEnv(dir, { ...formDesktop(), trusted: false });
  const messages: string[] = [];
  for (const [program, backend, words] of [
    [PROGRAM, "macos", /lacks the user's accessibility permission/],
    [
      atspi,
      "atspi",
      /the accessibility bus does not answer: on Linux this code means that no at-spi-bus-launcher runs/,
    ],
  ] as const) {
    const session = await formSession(t, { program, env });
    assert.equal(session.backend, backend);
    const error = await failsWith(session.snapshot(), { code: "computer_permission_required", op: "snapshot" });
    assert.match(error.message, words);
    messages.push(error.message);
  }
  assert.notEqual(messages[0], messages[1]);
});
