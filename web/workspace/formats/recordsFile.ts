// The records file of an image: the service's record, read with its members in the order the
// service sent them, written back as indented JSON text.
//
// JavaScript objects list integer-like keys first whatever order the text had, so the record is
// read by a small parser of its own into Maps, which keep every key where the service put it.

export type JsonValue = null | boolean | number | string | JsonValue[] | JsonObject;
export type JsonObject = Map<string, JsonValue>;

export const COORDINATE_SPACE = "exif_orientation_applied_pixels";
export const recordsFileName = (imageId: unknown): string => `${String(imageId)}-records.json`;

// ---------------------------------------------------------------------------------------------
// Reading

const NUMBER = /^-?(?:0|[1-9]\d*)(?:\.\d+)?(?:[eE][+-]?\d+)?$/;
const NUMBER_CHARS = new Set([..."-+.eE0123456789"].map((c) => c.charCodeAt(0)));
const ESCAPES: Record<string, string> = {
  '"': '"',
  "\\": "\\",
  "/": "/",
  b: "\b",
  f: "\f",
  n: "\n",
  r: "\r",
  t: "\t",
};

class Reader {
  private at = 0;

  constructor(private readonly text: string) {}

  document(): JsonValue {
    const value = this.value();
    this.space();
    if (this.at !== this.text.length) this.fail();
    return value;
  }

  private fail(): never {
    throw new SyntaxError(`JSON text not readable at position ${this.at}`);
  }

  private space(): void {
    const text = this.text;
    while (this.at < text.length) {
      const c = text.charCodeAt(this.at);
      if (c !== 0x20 && c !== 0x0a && c !== 0x0d && c !== 0x09) return;
      this.at += 1;
    }
  }

  private literal(word: string, value: JsonValue): JsonValue {
    if (!this.text.startsWith(word, this.at)) this.fail();
    this.at += word.length;
    return value;
  }

  private value(): JsonValue {
    this.space();
    switch (this.text[this.at]) {
      case "{":
        return this.object();
      case "[":
        return this.array();
      case '"':
        return this.string();
      case "t":
        return this.literal("true", true);
      case "f":
        return this.literal("false", false);
      case "n":
        return this.literal("null", null);
      default:
        return this.number();
    }
  }

  private number(): number {
    const text = this.text;
    const start = this.at;
    let end = start;
    while (end < text.length && NUMBER_CHARS.has(text.charCodeAt(end))) end += 1;
    const lexeme = text.slice(start, end);
    if (!NUMBER.test(lexeme)) this.fail();
    this.at = end;
    return Number(lexeme);
  }

  private string(): string {
    const text = this.text;
    this.at += 1;
    let out = "";
    for (;;) {
      // A run of plain characters ends at a quotation mark, a backslash or a control character.
      const start = this.at;
      let c = text.charCodeAt(this.at);
      while (c !== 0x22 && c !== 0x5c && c >= 0x20) c = text.charCodeAt(++this.at);
      out += text.slice(start, this.at);
      if (c === 0x22) {
        this.at += 1;
        return out;
      }
      if (c !== 0x5c) this.fail(); // the end of the text (NaN) or a raw control character
      const escape = text[this.at + 1];
      if (escape === "u") {
        const hex = text.slice(this.at + 2, this.at + 6);
        if (!/^[0-9a-fA-F]{4}$/.test(hex)) this.fail();
        out += String.fromCharCode(parseInt(hex, 16));
        this.at += 6;
      } else {
        const unescaped = escape === undefined ? undefined : ESCAPES[escape];
        if (unescaped === undefined) this.fail();
        out += unescaped;
        this.at += 2;
      }
    }
  }

  private array(): JsonValue[] {
    this.at += 1;
    const items: JsonValue[] = [];
    this.space();
    if (this.text[this.at] === "]") {
      this.at += 1;
      return items;
    }
    for (;;) {
      items.push(this.value());
      this.space();
      const c = this.text[this.at++];
      if (c === "]") return items;
      if (c !== ",") this.fail();
    }
  }

  private object(): JsonObject {
    this.at += 1;
    const members: JsonObject = new Map();
    this.space();
    if (this.text[this.at] === "}") {
      this.at += 1;
      return members;
    }
    for (;;) {
      this.space();
      if (this.text[this.at] !== '"') this.fail();
      const key = this.string();
      this.space();
      if (this.text[this.at++] !== ":") this.fail();
      // A repeated key keeps its first place and takes the later value, as JSON.parse does.
      members.set(key, this.value());
      this.space();
      const c = this.text[this.at++];
      if (c === "}") return members;
      if (c !== ",") this.fail();
    }
  }
}

/** Reads a JSON text (RFC 8259) keeping the order of every object's members. */
export function parseOrderedJson(text: string): JsonValue {
  return new Reader(text).document();
}

// ---------------------------------------------------------------------------------------------
// Writing
//
// The text is encoded straight into UTF-8 bytes: the file is saved as bytes anyway, and piecing
// together millions of small strings costs far more than writing them into one buffer.

const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const SHORT_ESCAPES: Record<number, number> = {
  0x22: 0x22, // \"
  0x5c: 0x5c, // \\
  0x08: 0x62, // \b
  0x09: 0x74, // \t
  0x0a: 0x6e, // \n
  0x0c: 0x66, // \f
  0x0d: 0x72, // \r
};
const HEX = "0123456789abcdef";

class ByteWriter {
  private buffer = new Uint8Array(1 << 20);
  private length = 0;

  private grow(extra: number): void {
    let size = this.buffer.length * 2;
    while (size < this.length + extra) size *= 2;
    const grown = new Uint8Array(size);
    grown.set(this.buffer.subarray(0, this.length));
    this.buffer = grown;
  }

  /** Text known to be ASCII: structure, indentation, numbers, literals. */
  ascii(text: string): void {
    if (this.length + text.length > this.buffer.length) this.grow(text.length);
    const buffer = this.buffer;
    let at = this.length;
    for (let i = 0; i < text.length; i += 1) buffer[at++] = text.charCodeAt(i);
    this.length = at;
  }

  private escape(code: number): void {
    const buffer = this.buffer;
    buffer[this.length++] = BACKSLASH;
    buffer[this.length++] = 0x75; // u
    for (let shift = 12; shift >= 0; shift -= 4) {
      buffer[this.length++] = HEX.charCodeAt((code >> shift) & 0xf);
    }
  }

  /**
   * A text in double quotation marks. Only the quotation mark, the backslash, control characters
   * and unpaired surrogates are escaped; the solidus and every other character stand as they are.
   */
  quoted(text: string): void {
    if (this.length + text.length * 6 + 2 > this.buffer.length) this.grow(text.length * 6 + 2);
    const buffer = this.buffer;
    buffer[this.length++] = QUOTE;
    for (let i = 0; i < text.length; i += 1) {
      const code = text.charCodeAt(i);
      if (code < 0x80) {
        const short = SHORT_ESCAPES[code];
        if (short !== undefined) {
          buffer[this.length++] = BACKSLASH;
          buffer[this.length++] = short;
        } else if (code < 0x20) this.escape(code);
        else buffer[this.length++] = code;
      } else if (code < 0x800) {
        buffer[this.length++] = 0xc0 | (code >> 6);
        buffer[this.length++] = 0x80 | (code & 0x3f);
      } else if (code >= 0xd800 && code <= 0xdfff) {
        const next = text.charCodeAt(i + 1);
        if (code <= 0xdbff && next >= 0xdc00 && next <= 0xdfff) {
          const point = 0x10000 + ((code - 0xd800) << 10) + (next - 0xdc00);
          buffer[this.length++] = 0xf0 | (point >> 18);
          buffer[this.length++] = 0x80 | ((point >> 12) & 0x3f);
          buffer[this.length++] = 0x80 | ((point >> 6) & 0x3f);
          buffer[this.length++] = 0x80 | (point & 0x3f);
          i += 1;
        } else this.escape(code);
      } else {
        buffer[this.length++] = 0xe0 | (code >> 12);
        buffer[this.length++] = 0x80 | ((code >> 6) & 0x3f);
        buffer[this.length++] = 0x80 | (code & 0x3f);
      }
    }
    buffer[this.length++] = QUOTE;
  }

  /** The bytes written; a view of the writer's buffer, which it does not touch again. */
  bytes(): Uint8Array<ArrayBuffer> {
    return this.buffer.subarray(0, this.length);
  }
}

/**
 * The shortest decimal text that reads back as the same double. ECMAScript's Number to String
 * conversion is exactly that, with the exponent form from 1e21 up and below 1e-6 ("1e+21",
 * "1.5e+21", "1e-7"); negative zero keeps its sign so that it reads back as itself.
 */
export function formatNumber(value: number): string {
  if (!Number.isFinite(value)) return "null";
  if (Object.is(value, -0)) return "-0";
  return String(value);
}

type Member = readonly [string, unknown];

const INDENTS: string[] = [""];
const indentOf = (level: number): string => {
  for (let i = INDENTS.length; i <= level; i += 1) INDENTS.push(INDENTS[i - 1] + "  ");
  return INDENTS[level];
};

function* plainMembers(value: object): Iterable<Member> {
  for (const key of Object.keys(value)) {
    const member = (value as Record<string, unknown>)[key];
    if (member !== undefined) yield [key, member];
  }
}

function membersOf(value: object): Iterable<Member> {
  return value instanceof Map ? (value as Map<string, unknown>).entries() : plainMembers(value);
}

function writeMembers(out: ByteWriter, members: Iterable<Member>, level: number): void {
  const inner = indentOf(level + 1);
  let first = true;
  for (const [key, member] of members) {
    out.ascii(first ? "{\n" : ",\n");
    out.ascii(inner);
    out.quoted(key);
    out.ascii(": ");
    writeValue(out, member, level + 1);
    first = false;
  }
  if (first) out.ascii("{}");
  else {
    out.ascii("\n");
    out.ascii(indentOf(level));
    out.ascii("}");
  }
}

function writeArray(out: ByteWriter, items: readonly unknown[], level: number): void {
  if (items.length === 0) {
    out.ascii("[]");
    return;
  }
  const inner = indentOf(level + 1);
  for (let i = 0; i < items.length; i += 1) {
    out.ascii(i === 0 ? "[\n" : ",\n");
    out.ascii(inner);
    writeValue(out, items[i] === undefined ? null : items[i], level + 1);
  }
  out.ascii("\n");
  out.ascii(indentOf(level));
  out.ascii("]");
}

function writeValue(out: ByteWriter, value: unknown, level: number): void {
  switch (typeof value) {
    case "string":
      out.quoted(value);
      return;
    case "number":
      out.ascii(formatNumber(value));
      return;
    case "boolean":
      out.ascii(value ? "true" : "false");
      return;
    case "object":
      if (value === null) out.ascii("null");
      else if (Array.isArray(value)) writeArray(out, value, level);
      else writeMembers(out, membersOf(value), level);
      return;
    default:
      out.ascii("null");
  }
}

const utf8 = new TextDecoder();

/** A text in double quotation marks with the escapes of the records file. */
export function quoteText(text: string): string {
  const out = new ByteWriter();
  out.quoted(text);
  return utf8.decode(out.bytes());
}

/** A value as UTF-8 JSON indented by two spaces per level, without a final line break. */
export function encodeJson(value: unknown): Uint8Array<ArrayBuffer> {
  const out = new ByteWriter();
  writeValue(out, value, 0);
  return out.bytes();
}

export const writeJson = (value: unknown): string => utf8.decode(encodeJson(value));

const LIFTED_MEMBERS = new Set(["inference_runs", "revisions", "revision"]);

/**
 * The records file of an image record as the service sent it, in UTF-8 without a byte-order
 * mark: the record without its runs and revisions as `image`, the coordinate space, then the
 * runs and the saved revisions. The latest revision is written nowhere; a member the record lacks
 * is left out.
 */
export function encodeRecordsFile(
  record: JsonValue | Record<string, unknown>,
): Uint8Array<ArrayBuffer> {
  if (record === null || typeof record !== "object" || Array.isArray(record)) {
    throw new TypeError("image record is not an object");
  }
  const members = [...membersOf(record)];
  const top: Member[] = [
    ["image", new Map(members.filter(([key]) => !LIFTED_MEMBERS.has(key)))],
    ["coordinate_space", COORDINATE_SPACE],
  ];
  for (const name of ["inference_runs", "revisions"]) {
    const member = members.find(([key]) => key === name);
    if (member) top.push(member);
  }
  const out = new ByteWriter();
  writeMembers(out, top, 0);
  return out.bytes();
}

export const writeRecordsFile = (record: JsonValue | Record<string, unknown>): string =>
  utf8.decode(encodeRecordsFile(record));

// The engine's own JSON.parse and JSON.stringify(…, null, 2) write exactly this file's text
// (escapes, numbers, indentation, empty containers) except in two places: objects list keys made
// of digits first, whatever order the text had, and negative zero is written as 0. A text in
// which neither can occur takes the engine's path; the patterns may match inside a string too,
// which only sends that text the slower, order-keeping way.
/** A key of digits only, also when its digits are written as \u escapes. */
const DIGIT_KEY = /"(?:\d|\\u003\d)+"\s*:/;
/** A number that may read as negative zero: -0…, or a negative one that underflows. */
const NEGATIVE_ZERO = /[:,[]\s*-(?:0|[\d.]+[eE]-\d{3})/;

/**
 * The records file's text for the service's answer text. Fails with a SyntaxError when the text
 * is not JSON and with a TypeError when it is no object.
 */
export function recordsFileText(serviceText: string): string {
  if (DIGIT_KEY.test(serviceText) || NEGATIVE_ZERO.test(serviceText)) {
    return writeRecordsFile(parseOrderedJson(serviceText));
  }
  const record: unknown = JSON.parse(serviceText);
  if (record === null || typeof record !== "object" || Array.isArray(record)) {
    throw new TypeError("image record is not an object");
  }
  const {
    inference_runs: runs,
    revisions,
    revision: _latest, // eslint-disable-line @typescript-eslint/no-unused-vars -- written nowhere
    ...image
  } = record as Record<string, unknown>;
  // Members the record lacks stay undefined, which the engine leaves out.
  const file = { image, coordinate_space: COORDINATE_SPACE, inference_runs: runs, revisions };
  return JSON.stringify(file, null, 2);
}
