// The TypeScript of this package is laid out as prettier gives it (.prettierrc.json), and no line is
// longer than 120 columns (prettier leaves long strings and comments as they are).

import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { join, relative } from "node:path";
import { test } from "node:test";
import * as prettier from "prettier";
import { PACKAGE_DIR } from "./support.js";

const MAX_COLUMNS = 120;

function typescriptFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return typescriptFiles(path);
    return entry.name.endsWith(".ts") ? [path] : [];
  });
}

test("every TypeScript source is formatted as prettier gives it, in lines of at most 120 columns", async () => {
  const files = ["src", "test"].flatMap((dir) => typescriptFiles(join(PACKAGE_DIR, dir)));
  assert.ok(files.length > 10, "the sources were found");
  const unformatted: string[] = [];
  const long: string[] = [];
  for (const file of files) {
    const text = readFileSync(file, "utf8");
    const options = (await prettier.resolveConfig(file)) ?? {};
    if (!(await prettier.check(text, { ...options, filepath: file }))) unformatted.push(relative(PACKAGE_DIR, file));
    text.split("\n").forEach((line, i) => {
      if (Array.from(line).length > MAX_COLUMNS) long.push(`${relative(PACKAGE_DIR, file)}:${i + 1}`);
    });
  }
  assert.deepEqual(unformatted, [], "not formatted: npm run format mends them");
  assert.deepEqual(long, [], `lines over ${MAX_COLUMNS} columns`);
});
