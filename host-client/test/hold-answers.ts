// A helper for the pipelining test, run in place of the program: it starts the real program behind
// it and passes every request line on at once, lets the first answer through, then holds the
// answers back until KIV_TEST_HOLD_LINES request lines have arrived (or 5 s have passed), and
// writes to KIV_TEST_RECORD how many had arrived when it let them go. A client that waits for an
// answer before it writes the next request is seen there: the count is 2, not the whole batch.

import { spawn } from "node:child_process";
import { writeFileSync } from "node:fs";

const [program, ...args] = process.argv.slice(2);
const hold = Number(process.env["KIV_TEST_HOLD_LINES"]);
const record = process.env["KIV_TEST_RECORD"] ?? "";
const HOLD_AT_MOST_MS = 5000;

const child = spawn(program!, args, { stdio: ["pipe", "pipe", "inherit"] });
let linesIn = 0;
let answersOut = 0;
let released = false;
const held: string[] = [];
let buffer = "";
let timer: NodeJS.Timeout | undefined;

function release(): void {
  if (released) return;
  released = true;
  clearTimeout(timer);
  writeFileSync(record, String(linesIn));
  for (const line of held.splice(0)) process.stdout.write(line);
}

process.stdin.on("data", (chunk: Buffer) => {
  for (const byte of chunk) if (byte === 0x0a) linesIn++;
  child.stdin.write(chunk);
  if (linesIn >= hold) release();
});
process.stdin.on("end", () => child.stdin.end());
child.stdout.setEncoding("utf8");
child.stdout.on("data", (chunk: string) => {
  buffer += chunk;
  for (let newline = buffer.indexOf("\n"); newline >= 0; newline = buffer.indexOf("\n")) {
    const line = buffer.slice(0, newline + 1);
    buffer = buffer.slice(newline + 1);
    if (answersOut++ === 0 || released) {
      process.stdout.write(line);
    } else {
      held.push(line);
      timer ??= setTimeout(release, HOLD_AT_MOST_MS);
    }
  }
});
child.on("exit", (status) => {
  release();
  process.exitCode = status ?? 1;
});
