// Compiled with tsc --noEmit --strict against the shipped declarations: correct use compiles,
// and each misuse marked @ts-expect-error must be a type error (tsc fails if it is not).

import {
  diff,
  find,
  findAll,
  isHandle,
  KivError,
  openSession,
  renderSnapshotSvg,
  type Capture,
  type ConfirmedPress,
  type ConfirmedSet,
  type ElementField,
  type ElementNode,
  type Handle,
  type HumanInput,
  type KivErrorCode,
  type PerformResult,
  type Session,
  type Snapshot,
} from "kiv-host-client";

export async function correctUse(): Promise<void> {
  const session: Session = await openSession({ pid: 4242, window: 77, deadlineMs: 2000 });
  const snapshot: Snapshot = await session.snapshot();
  const save: ElementNode | undefined = snapshot.nodes.find((node) => node.name === "Save");
  if (save === undefined) return;
  const outcome: "dispatched" | "lost" = (await session.press(save.handle)).outcome;
  const set: PerformResult = await session.setString(save.handle, "AXSelectedText", "x", { deadlineMs: 100 });
  const input: HumanInput = await session.humanInput();
  const when: number | null = input.lastInput?.getTime() ?? null;
  const text = "0b9e1d2c-5f7a-4c3e-9a1b-2d4c6e8f0a1b";
  if (isHandle(text)) await session.inspect(text);
  const window: string = snapshot.window;
  const pid: number = snapshot.pid;
  const height: number = save.bounds.height;
  const name: string | null = save.name;
  void [outcome, set, when, window, pid, height, name];
  await session.close();
}

export async function theLoop(session: Session): Promise<void> {
  const snapshot = await session.snapshot();
  const field: ElementNode | undefined = find(snapshot, { role: "AXTextField", settable: "AXValue" });
  const buttons: ElementNode[] = findAll(snapshot, { role: "AXButton", name: /^(OK|Save)$/, enabled: true });
  const save = find(snapshot, { name: "Save", pressable: true, within: snapshot.nodes[0]!.handle });
  if (field === undefined || save === undefined) return;
  const set: ConfirmedSet = await session.setString(field.handle, "AXValue", "x", { confirm: true });
  const confirmed: boolean = set.confirmed;
  const pressed: ConfirmedPress = await session.press(save.handle, { confirm: true, deadlineMs: 500 });
  const fields: readonly ElementField[] = pressed.changes.changed[0]?.fields ?? [];
  const gone: number = pressed.after === null ? pressed.changes.left.length : 0;
  const plain: "dispatched" | "lost" = (await session.press(save.handle)).outcome;
  const settled: Snapshot = await session.settle({ quietMs: 200, timeoutMs: 5000 });
  const shown: Snapshot = await session.waitFor((s) => s.nodes.length > 2, { timeoutMs: 1000, intervalMs: 50 });
  const relative: number = shown.nodes[1]!.boundsInWindow.x + settled.windowBounds.x;
  const capped: boolean = settled.atNodeLimit || settled.orphans.length > 0;
  const picture: Capture = await session.capture({ snapshot: settled });
  const svg: string = renderSnapshotSvg(settled, { capture: picture });
  const idle: number | null = (await session.humanInput()).idleMs;
  const active: boolean = await session.userActiveWithin(2000);
  const fresh: { session: Session; snapshot: Snapshot } = await session.refresh();
  void [buttons, confirmed, fields, gone, plain, relative, capped, svg, idle, active, fresh, diff(snapshot, settled)];
}

export async function misuse(session: Session, node: ElementNode, snapshot: Snapshot): Promise<void> {
  // @ts-expect-error a plain string is not a handle: handles come from snapshots (or isHandle)
  await session.press("0b9e1d2c-5f7a-4c3e-9a1b-2d4c6e8f0a1b");
  // @ts-expect-error only AXValue and AXSelectedText can be set
  await session.setString(node.handle, "AXTitle", "x");
  // @ts-expect-error the text is required
  await session.setString(node.handle, "AXValue");
  // @ts-expect-error the target's window is required
  await openSession({ pid: 4242 });
  // @ts-expect-error the wire writes the window id as text
  const window: number = snapshot.window;
  // @ts-expect-error a snapshot's nodes are read-only
  snapshot.nodes.push(node);
  // @ts-expect-error the last input time may be unknown
  (await session.humanInput()).lastInput.getTime();
  // @ts-expect-error a name may be absent
  const name: string = node.name;
  // @ts-expect-error an outcome is one of two words
  const outcome: "ok" = (await session.press(node.handle)).outcome;
  // @ts-expect-error focusRequired is always empty
  const focus: string = node.focusRequired[0];
  // @ts-expect-error a deadline is a number of milliseconds
  await session.snapshot({ deadlineMs: "1s" });
  // @ts-expect-error a role is text, not a pattern
  find(snapshot, { role: /Button/ });
  // @ts-expect-error settable names an attribute of the two, or is a boolean
  find(snapshot, { settable: "AXTitle" });
  // @ts-expect-error within takes a handle, not a node
  find(snapshot, { within: node });
  // @ts-expect-error a press without confirm gives no changes
  void (await session.press(node.handle)).changes;
  // @ts-expect-error a set without confirm reads nothing back
  void (await session.setString(node.handle, "AXValue", "x")).confirmed;
  // @ts-expect-error a confirmed press may find the window closed
  void (await session.press(node.handle, { confirm: true })).after.nodes;
  // @ts-expect-error the condition is given a snapshot
  await session.waitFor((n: ElementNode) => n.enabled);
  // @ts-expect-error settle waits for quiet, it takes no condition
  await session.settle(() => true);
  // @ts-expect-error the idle time may be unknown
  const idle: number = (await session.humanInput()).idleMs;
  // @ts-expect-error a capture's bounds are read-only
  (await session.capture()).bounds.x = 0;
  void [window, name, outcome, focus, idle];
}

export function codes(error: unknown): string {
  if (!(error instanceof KivError)) return "other";
  const code: KivErrorCode = error.code;
  switch (code) {
    case "computer_observation_stale":
    case "computer_permission_required":
    case "computer_window_not_found":
    case "computer_capability_missing":
    case "computer_action_invalid":
      return "from the helper";
    case "client_timeout":
    case "client_helper_refused":
    case "client_helper_crashed":
    case "client_session_closed":
    case "client_invalid_input":
    case "client_program_not_found":
    case "client_protocol_error":
    case "client_wait_timeout":
    case "client_capture_failed":
      return "from the client";
    // @ts-expect-error not a code of the client or the wire
    case "computer_timeout":
      return "never";
  }
}
