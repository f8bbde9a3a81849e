// Watches an X server's screen for the first frame that a user would call painted: a mapped
// top-level window whose pixels show content, not one flat colour. Spoken over the server's local
// socket with the few core requests it needs (the suite's server runs no window manager, so
// top-level windows are the root's own children).
import { open, type Connection } from "../../tests/e2e/x11.ts";

/** Sends a request and reads its reply: the 32-byte head and the data that follows it. */
async function ask(
  connection: Connection,
  request: Buffer,
  what: string,
): Promise<{ head: Buffer; data: Buffer }> {
  connection.send(request);
  const head = Buffer.from(await connection.reply(what));
  const data = Buffer.from(await connection.read(head.readUInt32LE(4) * 4));
  return { head, data };
}

function simple(opcode: number, id: number): Buffer {
  const request = Buffer.alloc(8);
  request[0] = opcode;
  request.writeUInt16LE(2, 2);
  request.writeUInt32LE(id, 4);
  return request;
}

interface Area {
  window: number;
  width: number;
  height: number;
}

/** The window's size when it is a viewable top-level window wholly on screen, else null. */
async function shown(connection: Connection, window: number): Promise<Area | null> {
  const attributes = await ask(connection, simple(3, window), "GetWindowAttributes");
  // Only viewable windows with pixels (GTK also maps input-only windows).
  if (attributes.head[26] !== 2 || attributes.head.readUInt16LE(12) !== 1) return null;
  const geometry = await ask(connection, simple(14, window), "GetGeometry");
  // GTK keeps a 1 × 1 window off screen; a window not wholly on screen has no image.
  if (geometry.head.readInt16LE(12) < 0 || geometry.head.readInt16LE(14) < 0) return null;
  return { window, width: geometry.head.readUInt16LE(16), height: geometry.head.readUInt16LE(18) };
}

/** The largest shown child of the root window, if there is one yet. */
async function topWindow(connection: Connection, root: number): Promise<Area | null> {
  const tree = await ask(connection, simple(15, root), "QueryTree").catch(() => null);
  if (!tree) return null;
  const count = tree.head.readUInt16LE(16);
  let best: Area | null = null;
  for (let i = 0; i < count; i++) {
    // A window may go between the listing and the question (an error answers for it then).
    const area = await shown(connection, tree.data.readUInt32LE(i * 4)).catch(() => null);
    if (area && (!best || area.width * area.height > best.width * best.height)) best = area;
  }
  return best;
}

/** One row of a window's pixels, 4 bytes each (ZPixmap at depth 24). */
async function row(connection: Connection, area: Area, y: number): Promise<Buffer> {
  const request = Buffer.alloc(20);
  request[0] = 73; // GetImage
  request[1] = 2; // ZPixmap
  request.writeUInt16LE(5, 2);
  request.writeUInt32LE(area.window, 4);
  request.writeInt16LE(0, 8);
  request.writeInt16LE(y, 10);
  request.writeUInt16LE(area.width, 12);
  request.writeUInt16LE(1, 14);
  request.writeUInt32LE(0xffffffff, 16);
  return (await ask(connection, request, "GetImage")).data;
}

/** 15 rows spread over the window, read one after the other (replies come in order). */
async function sampleRows(connection: Connection, area: Area): Promise<Buffer[]> {
  const rows = [];
  for (let k = 1; k <= 15; k++)
    rows.push(await row(connection, area, Math.floor((area.height * k) / 16)));
  return rows;
}

const BLACK = 0x000000;
const WHITE = 0xffffff;

function colourCounts(rows: readonly Buffer[]): Map<number, number> {
  const counts = new Map<number, number>();
  for (const pixels of rows) {
    for (let i = 0; i + 3 < pixels.length; i += 4) {
      const colour = pixels.readUInt32LE(i) & 0xffffff;
      counts.set(colour, (counts.get(colour) ?? 0) + 1);
    }
  }
  return counts;
}

/** The colour that fills the whole row, if one does. */
function oneColour(pixels: Buffer): number | undefined {
  if (pixels.length < 4) return undefined;
  const first = pixels.readUInt32LE(0) & 0xffffff;
  for (let i = 4; i + 3 < pixels.length; i += 4) {
    if ((pixels.readUInt32LE(i) & 0xffffff) !== first) return undefined;
  }
  return first;
}

const whollyBlack = (pixels: Buffer) => oneColour(pixels) === BLACK;

/**
 * Whether sampled rows show content. Before its page paints, a new window goes through blank
 * states: what lay under it (the X server's black root, or its root pattern of black and white),
 * the toolkit's empty window background, an empty white view, and mixtures of these while it is
 * partly painted: the page's own background colour, painted before its scripts draw anything,
 * over part of the toolkit's. So a frame counts only when no sampled row is still wholly black
 * (unpainted) and enough pixels are none of: the rows' most common colour (the page's background),
 * black, white, a colour that wholly fills a sampled row (a background, not an element on one), or
 * a colour that earlier filled the whole window (`blank`, which this adds such a colour to).
 */
export function showsContent(rows: readonly Buffer[], blank: Set<number>, least = 64): boolean {
  const counts = colourCounts(rows);
  if (counts.size === 1) {
    for (const colour of counts.keys()) blank.add(colour);
    return false;
  }
  if (rows.some(whollyBlack)) return false;
  let background = BLACK;
  let most = -1;
  for (const [colour, count] of counts) {
    if (count > most) [background, most] = [colour, count];
  }
  const fillsRow = new Set(rows.map(oneColour).filter((colour) => colour !== undefined));
  let content = 0;
  for (const [colour, count] of counts) {
    if (colour === background || colour === BLACK || colour === WHITE) continue;
    if (!blank.has(colour) && !fillsRow.has(colour)) content += count;
  }
  return content >= least;
}

export interface FirstFrame {
  /** When the frame was seen, in performance.now() milliseconds. */
  at: number;
  window: number;
}

/**
 * Polls the screen until a top-level window shows content; samples 15 rows spread over the
 * window. Gives up after `timeoutMs` or when `signal` aborts.
 */
export async function waitForFirstFrame(
  display: string,
  signal: AbortSignal,
  timeoutMs = 30_000,
): Promise<FirstFrame> {
  let connection = await open(display);
  const blank = new Set<number>();
  try {
    const deadline = performance.now() + timeoutMs;
    for (;;) {
      // A connection that the server has dropped is made again.
      if (connection.failure) {
        connection.close();
        connection = await open(display);
      }
      const area = await topWindow(connection, connection.root);
      if (area) {
        // A window that goes or changes meanwhile answers with an error: the next poll sees it.
        const rows = await sampleRows(connection, area).catch(() => []);
        if (showsContent(rows, blank)) return { at: performance.now(), window: area.window };
      }
      if (performance.now() > deadline) throw new Error("no window showed content in time");
      signal.throwIfAborted();
      await new Promise((resolve) => setTimeout(resolve, 2));
    }
  } finally {
    connection.close();
  }
}
