// Sessions against the real program over the stand-in's desktop files: a whole conversation,
// pipelining, deadlines, helpers that are killed, refuse a line or crash, and finding the program.

import assert from "node:assert/strict";
import { chmodSync, mkdirSync, symlinkSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { test } from "node:test";
import { KivError, openSession, resolveProgram, type ElementNode, type Snapshot } from "kiv-host-client";
import { desktopEnv, eventually, formDesktop, formSession, FORM_PID, isGone, PROGRAM, tempDir } from "./support.js";

function byName(snapshot: Snapshot, name: string): ElementNode {
  const node = snapshot.nodes.find((candidate) => candidate.name === name);
  assert.ok(node, `no element named ${name}`);
  return node;
}

/** Asserts that `promise` fails with a KivError of `code`, and gives the error. */
async function failsWith(promise: Promise<unknown>, code: string): Promise<KivError> {
  const error = await promise.then(
    () => assert.fail(`expected ${code}, but it succeeded`),
    (e: unknown) => e,
  );
  assert.ok(error instanceof KivError, `expected a KivError, got ${String(error)}`);
  assert.equal(error.code, code, error.message);
  return error;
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
  const stale = await failsWith(session.press(send.handle), "computer_observation_stale");
  assert.equal(stale.op, "perform");
  assert.match(stale.message, new RegExp(`request ${stale.requestId}`));
  assert.equal((await session.inspect(status.handle)).node.value, "Sent");
  assert.deepEqual(await session.press((await session.inspect(send.handle)).node.handle), { outcome: "dispatched" });

  assert.deepEqual(await session.setString(email.handle, "AXValue", "ada@example.org"), { outcome: "dispatched" });
  const inspected = await session.inspect(email.handle);
  assert.deepEqual([inspected.node.value, inspected.pid, inspected.window], ["ada@example.org", FORM_PID, "12"]);
  await failsWith(session.press(remove.handle), "computer_capability_missing");

  const input = await session.humanInput();
  assert.ok(input.lastInput instanceof Date);
  assert.equal(input.lastInput.getTime(), Math.trunc(input.lastInputMs!));
  assert.ok(Math.abs(Date.now() - 2500 - input.lastInputMs!) < 2000, `last input ${input.lastInputMs}`);

  await session.close();
  assert.equal(session.state, "closed");
  assert.deepEqual(session.end?.exit, { status: 0, signal: null });
  const count = sent.length;
  await failsWith(session.snapshot(), "client_session_closed");
  assert.equal(sent.length, count, "a closed session sends nothing");
  await session.close(); // a second close waits for the same end
});

test("100 requests in flight at once are each answered with their own result", async (t) => {
  let received = 0;
  const session = await formSession(t, { trace: (direction) => direction === "received" && received++ });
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
  assert.equal(received, 1, "all 100 were written before any answer was read");
  assert.deepEqual(await Promise.all(requests), expected);
});

test("a deadline that passes kills the helper, fails every pending request, and the next session works", async (t) => {
  // Every accessibility call takes 5 ms: a first snapshot makes dozens of them.
  const desktop = formDesktop({ call_latency_us: 5000 });
  const session = await formSession(t, { desktop });
  const before = await session.snapshot({ deadlineMs: 60_000 });

  const slow = session.snapshot({ deadlineMs: 30 });
  const behind = session.humanInput();
  const first = await failsWith(slow, "client_timeout");
  assert.match(first.message, /request k\d+ \(snapshot\) got no answer within 30 ms; the helper was killed/);
  assert.match(first.message, /reopen/);
  const second = await failsWith(behind, "client_timeout");
  assert.match(second.message, /\(human_input\) was not answered: request k\d+ \(snapshot\) passed its deadline/);
  assert.equal(session.state, "ended");
  assert.ok(await eventually(() => isGone(session.helperPid)), "the helper was killed");
  assert.equal((await session.ended).reason, "timeout");
  const closed = await failsWith(session.inspect(before.nodes[0]!.handle), "client_session_closed");
  assert.match(closed.message, /reopen/);

  const next = await session.reopen();
  t.after(() => next.kill());
  assert.notEqual(next.helperPid, session.helperPid);
  assert.ok((await next.humanInput()).lastInput instanceof Date);
  // A new helper starts with no handles: the old ones are stale by design.
  await failsWith(next.inspect(before.nodes[1]!.handle), "computer_observation_stale");
  const after = await next.snapshot({ deadlineMs: 60_000 });
  assert.equal(after.nodes.length, before.nodes.length);
  assert.notEqual(after.nodes[0]!.handle, before.nodes[0]!.handle);
});

test("a helper killed from outside fails its pending request as a crash, with the signal", async (t) => {
  const session = await formSession(t, { desktop: formDesktop({ call_latency_us: 5000 }) });
  const pending = session.snapshot();
  process.kill(session.helperPid, "SIGKILL");
  const error = await failsWith(pending, "client_helper_crashed");
  assert.deepEqual(error.exit, { status: null, signal: "SIGKILL" });
  assert.match(error.message, /before answering request k1 \(snapshot\): it ended with signal SIGKILL/);

  const idle = await formSession(t);
  process.kill(idle.helperPid, "SIGTERM");
  assert.equal((await idle.ended).reason, "crashed");
  assert.equal(idle.state, "ended");
  const after = await failsWith(idle.humanInput(), "client_session_closed");
  assert.match(after.message, /signal SIGTERM/);
});

test("a line the helper refuses, sent raw, ends the conversation: it and the requests after it fail", async (t) => {
  const session = await formSession(t);
  const answer = await session.raw('["human_input","h1"]');
  assert.equal(answer.response.ok, true);
  assert.match(answer.line, /^\{"ok":true,"request":"h1","result":\{"last_input_ms":/);

  const refused = session.raw('{"op":"snapshot","request":"r1","extra":1}');
  const behind = session.snapshot();
  const error = await failsWith(refused, "client_helper_refused");
  assert.deepEqual(error.exit, { status: 0, signal: null });
  assert.match(error.message, /without answering request r1 \(raw\): it refused that line \(exit status 0\)/);
  const later = await failsWith(behind, "client_helper_refused");
  assert.match(later.message, /refused an earlier line \(request r1 \(raw\)\)/);
  assert.equal((await session.ended).reason, "refused");
});

test("a helper that exits with another status is reported as a crash, with what it wrote", async (t) => {
  // The stand-in ends the process with status 70 on a desktop file that does not fit its format.
  const env = desktopEnv(tempDir(t), { applications: 5 });
  const session = await formSession(t, { env });
  const error = await failsWith(session.snapshot(), "client_helper_crashed");
  assert.deepEqual(error.exit, { status: 70, signal: null });
  assert.match(error.message, /exit status 70; it wrote: macsim: /);
});

test("answers that do not fit the protocol kill the helper", async (t) => {
  const dir = tempDir(t);
  const cases = [
    {
      name: "wrong id",
      answer: '{"ok":true,"request":"other","result":{"last_input_ms":null}}',
      fault: /an answer to request "other" where the answer to request k1 \(human_input\) was due/,
    },
    { name: "not JSON", answer: "hello", fault: /a line that is not JSON/ },
    {
      name: "wrong shape",
      answer: '{"ok":true,"request":"k1","result":{"last_input_ms":"soon"}}',
      fault: /not a human_input result/,
    },
    {
      name: "unknown code",
      answer: '{"code":"computer_busy","ok":false,"request":"k1"}',
      fault: /without one of the five codes/,
    },
  ];
  for (const [i, { name, answer, fault }] of cases.entries()) {
    // A helper of the test's own that reads one line, writes one fixed answer and waits.
    const program = join(dir, `helper-${i}`);
    writeFileSync(program, `#!/bin/sh\nread -r line\nprintf '%s\\n' '${answer}'\nexec sleep 30\n`);
    chmodSync(program, 0o755);
    const session = await openSession({ program, pid: 1, window: 1 });
    t.after(() => session.kill());
    const error = await failsWith(session.humanInput(), "client_protocol_error");
    assert.match(error.message, fault, name);
    assert.equal((await session.ended).reason, "protocol", name);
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
      (e: unknown) => e instanceof KivError && e.code === "client_program_not_found",
    );
  }
  await failsWith(openSession({ program: join(dir, "missing"), pid: 1, window: 1 }), "client_program_not_found");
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
    const error = await failsWith(session.snapshot(), "computer_permission_required");
    assert.deepEqual([error.op, error.exit], ["snapshot", undefined]);
    assert.match(error.message, words);
    messages.push(error.message);
  }
  assert.notEqual(messages[0], messages[1]);
});
