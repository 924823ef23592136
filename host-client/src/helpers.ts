// Every helper process still running when the host process exits is killed, so that no helper
// outlives its host. A host that is itself killed by a signal closes the helper's standard input
// as it dies, and the helper then ends its conversation on its own.

import type { ChildProcess } from "node:child_process";

const running = new Set<ChildProcess>();
let hooked = false;

export function trackHelper(child: ChildProcess): void {
  running.add(child);
  if (!hooked) {
    hooked = true;
    process.on("exit", killAll);
  }
}

export function untrackHelper(child: ChildProcess): void {
  running.delete(child);
}

function killAll(): void {
  for (const child of running) {
    try {
      child.kill("SIGKILL");
    } catch {
      // Already gone: nothing to end.
    }
  }
  running.clear();
}
