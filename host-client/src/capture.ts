// A picture of the target window, to lay beneath the marks of a snapshot. On Linux (X11, Xvfb
// included) kiv-x11-capture reads the window element's bounds on the screen, keeping only what the
// target process's own X windows cover there (the bounds are the target's word); on macOS the
// system's screencapture takes the window by its number, which needs the Screen Recording
// permission besides accessibility. The picture's path, where a file is needed, is the client's
// own, never one that the target names.

import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { KivError } from "./errors.js";
import { findExecutable } from "./program.js";
import { runTool } from "./tool.js";
import type { Bounds } from "./wire.js";

/** The capture tool of the Linux build, and the variable that may name it. */
export const CAPTURE_TOOL_NAME = "kiv-x11-capture";
export const CAPTURE_TOOL_ENV = "KIV_X11_CAPTURE";
/** macOS's own screen capture. */
export const SCREENCAPTURE = "/usr/sbin/screencapture";

/** The longest side and the most pixels a capture may have (as kiv-x11-capture allows). */
const MAX_SIDE = 16384;
const MAX_PIXELS = 64 * 1024 * 1024;
/** The most bytes of PNG read: an uncompressed picture of the most pixels, and some. */
const MAX_PNG_BYTES = MAX_PIXELS * 4 + 1024 * 1024;
const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

/** A picture of the window. */
export interface Capture {
  /** The PNG file. */
  readonly png: Buffer;
  /** The screen rectangle that it shows, in the coordinates of the elements' bounds. */
  readonly bounds: Bounds;
  /** Its size in pixels: the bounds' size, or twice that on a Retina display. */
  readonly width: number;
  readonly height: number;
}

export interface CaptureRequest {
  /** The window element's bounds on the screen. */
  readonly bounds: Bounds;
  /** The target's process: on X11 only its own windows' pixels are kept. */
  readonly pid: number;
  /** The window's number (macOS takes the window by it). */
  readonly window: number;
  /** The capture program: found by `findCaptureTool` where not given. */
  readonly program: string;
  /** How long the capture may take, in milliseconds. */
  readonly deadlineMs: number;
  /** The environment of the capture program (DISPLAY on X11). */
  readonly env: NodeJS.ProcessEnv;
  readonly platform: NodeJS.Platform;
}

/**
 * The capture program: `explicit`, else on macOS screencapture, elsewhere kiv-x11-capture from
 * KIV_X11_CAPTURE, beside the program, the PATH, or `lastResorts`.
 */
export function findCaptureTool(
  explicit: string | undefined,
  program: string,
  platform: NodeJS.Platform = process.platform,
  lastResorts: readonly string[] = [],
  env: NodeJS.ProcessEnv = process.env,
): string {
  if (explicit === undefined && platform === "darwin") return SCREENCAPTURE;
  return findExecutable({
    explicit,
    envName: CAPTURE_TOOL_ENV,
    env,
    name: CAPTURE_TOOL_NAME,
    beside: [dirname(program)],
    lastResorts,
    pathOption: "the captureProgram option",
    code: "client_capture_failed",
    op: "capture",
  });
}

/** The whole pixels that hold the bounds: what is captured. */
export function captureArea(bounds: Bounds): Bounds {
  const x = Math.floor(bounds.x);
  const y = Math.floor(bounds.y);
  return { height: Math.ceil(bounds.y + bounds.height) - y, width: Math.ceil(bounds.x + bounds.width) - x, x, y };
}

/** screencapture's command line: no sound (-x), no shadow (-o), the window by its number (-l). */
export function screencaptureArguments(window: number, file: string): string[] {
  return ["-x", "-o", "-l", String(window), file];
}

export async function captureWindow(request: CaptureRequest): Promise<Capture> {
  const area = captureArea(request.bounds);
  const sizes = [area.x, area.y, area.width, area.height];
  if (!sizes.every(Number.isSafeInteger) || area.width < 1 || area.height < 1) {
    throw failed("the window reports no bounds on the screen");
  }
  if (area.width > MAX_SIDE || area.height > MAX_SIDE || area.width * area.height > MAX_PIXELS) {
    throw failed(`the window's bounds (${area.width} x ${area.height}) are larger than a capture may be`);
  }
  if (request.platform === "darwin") return screencapture(request, area);
  const args = [
    "--pid",
    String(request.pid),
    "--x",
    String(area.x),
    "--y",
    String(area.y),
    "--width",
    String(area.width),
    "--height",
    String(area.height),
  ];
  const png = await run(request, args);
  return picture(png, area);
}

async function screencapture(request: CaptureRequest, area: Bounds): Promise<Capture> {
  const dir = await mkdtemp(join(tmpdir(), "kiv-capture-"));
  try {
    const file = join(dir, "window.png");
    await run(request, screencaptureArguments(request.window, file), " (it needs the Screen Recording permission)");
    return picture(await readFile(file).catch(() => Buffer.alloc(0)), area);
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

/** Runs the capture program; gives what it wrote to standard output. */
async function run(request: CaptureRequest, args: readonly string[], hint = ""): Promise<Buffer> {
  try {
    return await runTool(request.program, args, {
      env: request.env,
      timeoutMs: request.deadlineMs,
      maxBytes: MAX_PNG_BYTES,
    });
  } catch (error) {
    throw failed(`${error instanceof Error ? error.message : String(error)}${hint}`);
  }
}

/** The capture, once its bytes are seen to be a PNG file. */
function picture(png: Buffer, bounds: Bounds): Capture {
  const isPng =
    png.length >= 24 && png.subarray(0, 8).equals(PNG_SIGNATURE) && png.toString("latin1", 12, 16) === "IHDR";
  if (!isPng) throw failed("the capture program wrote no PNG file");
  return { png, bounds, width: png.readUInt32BE(16), height: png.readUInt32BE(20) };
}

function failed(message: string): KivError {
  return new KivError("client_capture_failed", `capture: ${message}`, { op: "capture" });
}
