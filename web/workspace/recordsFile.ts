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

const NUMBER = /-?(?:0|[1-9]\d*)(?:\.\d+)?(?:[eE][+-]?\d+)?/y;
// eslint-disable-next-line no-control-regex -- a raw control character ends a run of plain text
const PLAIN_RUN = /[^"\\\u0000-\u001f]*/y;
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
    NUMBER.lastIndex = this.at;
    const match = NUMBER.exec(this.text);
    if (!match) this.fail();
    this.at += match[0].length;
    return Number(match[0]);
  }

  private string(): string {
    const text = this.text;
    this.at += 1;
    let out = "";
    for (;;) {
      PLAIN_RUN.lastIndex = this.at;
      const run = PLAIN_RUN.exec(text);
      if (run) {
        out += run[0];
        this.at += run[0].length;
      }
      const c = text[this.at];
      if (c === '"') {
        this.at += 1;
        return out;
      }
      if (c !== "\\") this.fail(); // end of text or a raw control character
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

// eslint-disable-next-line no-control-regex -- control characters are among those escaped
const NEEDS_ESCAPE = /["\\\u0000-\u001f\ud800-\udfff]/;
const SHORT_ESCAPES: Record<number, string> = {
  0x22: '\\"',
  0x5c: "\\\\",
  0x08: "\\b",
  0x09: "\\t",
  0x0a: "\\n",
  0x0c: "\\f",
  0x0d: "\\r",
};

function unicodeEscape(code: number): string {
  return "\\u" + code.toString(16).padStart(4, "0");
}

/**
 * A text in double quotation marks. Only the quotation mark, the backslash, control characters
 * and unpaired surrogates are escaped; the solidus and every other character stand as they are.
 */
export function quoteText(text: string): string {
  if (!NEEDS_ESCAPE.test(text)) return `"${text}"`;
  let out = '"';
  for (let i = 0; i < text.length; i += 1) {
    const code = text.charCodeAt(i);
    const short = SHORT_ESCAPES[code];
    if (short !== undefined) out += short;
    else if (code < 0x20) out += unicodeEscape(code);
    else if (code >= 0xd800 && code <= 0xdbff) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        out += text[i] + text[i + 1];
        i += 1;
      } else out += unicodeEscape(code);
    } else if (code >= 0xdc00 && code <= 0xdfff) out += unicodeEscape(code);
    else out += text[i];
  }
  return out + '"';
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

function membersOf(value: object): Member[] {
  if (value instanceof Map) return [...(value as Map<string, unknown>).entries()];
  const members: Member[] = [];
  for (const key of Object.keys(value)) {
    const member = (value as Record<string, unknown>)[key];
    if (member !== undefined) members.push([key, member]);
  }
  return members;
}

function writeMembers(members: readonly Member[], indent: string, out: string[]): void {
  if (members.length === 0) {
    out.push("{}");
    return;
  }
  const inner = indent + "  ";
  out.push("{\n");
  members.forEach(([key, member], index) => {
    out.push(index === 0 ? inner : ",\n" + inner, quoteText(key), ": ");
    writeValue(member, inner, out);
  });
  out.push("\n", indent, "}");
}

function writeValue(value: unknown, indent: string, out: string[]): void {
  switch (typeof value) {
    case "string":
      out.push(quoteText(value));
      return;
    case "number":
      out.push(formatNumber(value));
      return;
    case "boolean":
      out.push(value ? "true" : "false");
      return;
    case "object":
      break;
    default:
      out.push("null");
      return;
  }
  if (value === null) {
    out.push("null");
  } else if (Array.isArray(value)) {
    if (value.length === 0) {
      out.push("[]");
      return;
    }
    const inner = indent + "  ";
    out.push("[\n");
    value.forEach((item: unknown, index) => {
      out.push(index === 0 ? inner : ",\n" + inner);
      writeValue(item === undefined ? null : item, inner, out);
    });
    out.push("\n", indent, "]");
  } else {
    writeMembers(membersOf(value), indent, out);
  }
}

/** A value as JSON text indented by two spaces per level, without a final line break. */
export function writeJson(value: unknown): string {
  const out: string[] = [];
  writeValue(value, "", out);
  return out.join("");
}

const LIFTED_MEMBERS = new Set(["inference_runs", "revisions", "revision"]);

/**
 * The records file of an image record as the service sent it: the record without its runs and
 * revisions as `image`, the coordinate space, then the runs and the saved revisions. The latest
 * revision is written nowhere; a member the record lacks is left out.
 */
export function writeRecordsFile(record: JsonValue | Record<string, unknown>): string {
  if (record === null || typeof record !== "object" || Array.isArray(record)) {
    throw new TypeError("image record is not an object");
  }
  const members = membersOf(record);
  const top: Member[] = [
    ["image", new Map(members.filter(([key]) => !LIFTED_MEMBERS.has(key)))],
    ["coordinate_space", COORDINATE_SPACE],
  ];
  for (const name of ["inference_runs", "revisions"]) {
    const member = members.find(([key]) => key === name);
    if (member) top.push(member);
  }
  const out: string[] = [];
  writeMembers(top, "", out);
  return out.join("");
}
