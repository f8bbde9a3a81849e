import { describe, expect, it } from "vitest";
import {
  encodeRecordsFile,
  formatNumber,
  parseOrderedJson,
  quoteText,
  recordsFileText,
  writeJson,
  writeRecordsFile,
} from "./recordsFile";

describe("records file text", () => {
  it.each([
    ["12.50", "12.5"],
    ["100.0", "100"],
    ["1e21", "1e+21"],
    ["1.5e21", "1.5e+21"],
    ["999999999999999999999", "1e+21"],
    ["123456789012345678000", "123456789012345680000"],
    ["1e-7", "1e-7"],
    ["0.000001", "0.000001"],
    ["0.00000123", "0.00000123"],
    ["-0.0000001", "-1e-7"],
    ["0.1", "0.1"],
    ["-0", "-0"],
    ["1E+2", "100"],
    ["0.30000000000000004", "0.30000000000000004"],
  ])("writes the number %s as %s", (source, written) => {
    const value = parseOrderedJson(source) as number;
    expect(formatNumber(value)).toBe(written);
    expect(Object.is(Number(written), value)).toBe(true);
  });

  it.each([
    ["quotation mark and backslash", 'a"b\\c', '"a\\"b\\\\c"'],
    ["short control escapes", "\b\t\n\f\r", '"\\b\\t\\n\\f\\r"'],
    ["other control characters", "\u0000\u0001\u001f", '"\\u0000\\u0001\\u001f"'],
    ["solidus and non-ASCII", "a/b 藻类 é", '"a/b 藻类 é"'],
    ["delete character", "\u007f", '"\u007f"'],
    ["a lone high surrogate", "x\ud83dy", '"x\\ud83dy"'],
    ["a lone low surrogate", "\ude00", '"\\ude00"'],
    ["a surrogate pair", "😀", '"😀"'],
    ["reversed surrogates", "\ude00\ud83d", '"\\ude00\\ud83d"'],
  ])("escapes %s", (_, text, written) => {
    expect(quoteText(text)).toBe(written);
  });

  it("reads escapes back into the same text", () => {
    const text = 'a"\\/\b\f\n\r\t\u0001\ud83d藻';
    expect(parseOrderedJson(JSON.stringify(text))).toBe(text);
    expect(parseOrderedJson('"\\ud83d\\ude00\\/"')).toBe("😀/");
  });

  it("keeps the order of members, integer-like keys included", () => {
    const value = parseOrderedJson('{"b": 1, "10": 2, "a": {"2": true, "1": null}}');
    expect(writeJson(value)).toBe(
      '{\n  "b": 1,\n  "10": 2,\n  "a": {\n    "2": true,\n    "1": null\n  }\n}',
    );
  });

  it("writes empty containers inline and nests with two spaces", () => {
    const value = parseOrderedJson('{"o": {}, "a": [], "n": [[1, {"x": []}], false]}');
    expect(writeJson(value)).toBe(
      [
        "{",
        '  "o": {},',
        '  "a": [],',
        '  "n": [',
        "    [",
        "      1,",
        "      {",
        '        "x": []',
        "      }",
        "    ],",
        "    false",
        "  ]",
        "}",
      ].join("\n"),
    );
  });

  it.each([
    ["a trailing comma", '{"a": 1,}'],
    ["an unquoted key", "{a: 1}"],
    ["a raw line break in a text", '"a\nb"'],
    ["a bad escape", '"\\x"'],
    ["text after the value", "{} x"],
    ["a leading zero", "01"],
    ["an unclosed array", "[1, 2"],
    ["an empty text", ""],
  ])("refuses %s", (_, text) => {
    expect(() => parseOrderedJson(text)).toThrow(SyntaxError);
  });

  it("does not turn a __proto__ member into a prototype", () => {
    const value = parseOrderedJson('{"__proto__": {"x": 1}}');
    expect(writeJson(value)).toBe('{\n  "__proto__": {\n    "x": 1\n  }\n}');
  });
});

describe("writeRecordsFile", () => {
  const serviceText = `{
    "id": "img-7",
    "filename": "a%20b.png",
    "inference_runs": [{"id": "run-1", "manifest": {"purpose": "experimental_assistance", "z": 1, "a": 2},
      "instances": [{"id": "r1", "bbox_xyxy": [12.50, 100.0, 1e21, 1e-7], "extra": {"deep": ["\\u0001", "/"]}}]}],
    "width": 640,
    "revision": {"instances": [], "review_status": "draft"},
    "revisions": [{"version": 3, "by": null}],
    "9": "integer-like key",
    "origin": null
  }`;

  it("writes image, coordinate space, runs and revisions in that order, revision nowhere", () => {
    const file = writeRecordsFile(parseOrderedJson(serviceText));
    expect(file).toBe(
      [
        "{",
        '  "image": {',
        '    "id": "img-7",',
        '    "filename": "a%20b.png",',
        '    "width": 640,',
        '    "9": "integer-like key",',
        '    "origin": null',
        "  },",
        '  "coordinate_space": "exif_orientation_applied_pixels",',
        '  "inference_runs": [',
        "    {",
        '      "id": "run-1",',
        '      "manifest": {',
        '        "purpose": "experimental_assistance",',
        '        "z": 1,',
        '        "a": 2',
        "      },",
        '      "instances": [',
        "        {",
        '          "id": "r1",',
        '          "bbox_xyxy": [',
        "            12.5,",
        "            100,",
        "            1e+21,",
        "            1e-7",
        "          ],",
        '          "extra": {',
        '            "deep": [',
        '              "\\u0001",',
        '              "/"',
        "            ]",
        "          }",
        "        }",
        "      ]",
        "    }",
        "  ],",
        '  "revisions": [',
        "    {",
        '      "version": 3,',
        '      "by": null',
        "    }",
        "  ]",
        "}",
      ].join("\n"),
    );
    expect(file).not.toContain('"review_status"');
  });

  it.each([
    ["without revisions", '{"id": 1, "inference_runs": []}', false, true],
    ["with empty revisions", '{"id": 1, "revisions": []}', true, false],
    ["with neither", '{"id": 1}', false, false],
  ])("leaves out what the record lacks: %s", (_, text, hasRevisions, hasRuns) => {
    const file = writeRecordsFile(parseOrderedJson(text));
    expect(file.includes('"revisions": []')).toBe(hasRevisions);
    expect(file.includes('"inference_runs": []')).toBe(hasRuns);
    expect(file.endsWith("}")).toBe(true);
    expect(JSON.parse(file).coordinate_space).toBe("exif_orientation_applied_pixels");
  });

  it("writes an image without other members as an empty object", () => {
    expect(writeRecordsFile(parseOrderedJson('{"revision": null}'))).toBe(
      '{\n  "image": {},\n  "coordinate_space": "exif_orientation_applied_pixels"\n}',
    );
  });

  it("encodes UTF-8 without a byte-order mark", () => {
    const bytes = encodeRecordsFile(parseOrderedJson('{"name": "藻😀"}'));
    expect([...bytes.slice(0, 3)]).toEqual([0x7b, 0x0a, 0x20]);
    expect(Buffer.from(bytes).includes(Buffer.from("藻😀", "utf8"))).toBe(true);
  });

  it("refuses a record that is not an object", () => {
    expect(() => writeRecordsFile(parseOrderedJson("[]"))).toThrow();
  });
});

describe("recordsFileText", () => {
  // The engine's parser and writer serve where they give the same text as the order-keeping ones.
  it.each([
    ["numbers", '{"id": 1, "b": [12.50, 100.0, 1e21, 1.5e21, 1e-7, -1e-7, 1e400, -3, 0.1]}'],
    ["escapes", '{"t": "a\\"b\\\\c\\/\\b\\t\\n\\f\\r\\u0001\\u007f\\ud83d\\ude00\\ude00x 藻 é"}'],
    [
      "empty containers and nulls",
      '{"a": {}, "b": [], "c": null, "revision": null, "d": [{}, []]}',
    ],
    [
      "runs, revisions and the latest revision",
      '{"revisions": [], "x": true, "inference_runs": [{"i": [1]}], "revision": {"v": 1}}',
    ],
    ["a repeated key", '{"a": 1, "b": 2, "a": 3}'],
    ["a __proto__ member", '{"__proto__": {"x": 1}, "y": false}'],
    ["a date in a text", '{"created": "2024-05-01", "r": "a,-0"}'],
    ["a key of digits", '{"b": 1, "10": 2, "a": {"2": true, "1": null}}'],
    ["a key of escaped digits", '{"b": 1, "\\u0031": 2}'],
    ["negative zero", '{"a": -0, "b": [-0.0, -1e-400]}'],
  ])("writes %s as the order-keeping writer does", (_, text) => {
    expect(recordsFileText(text)).toBe(writeRecordsFile(parseOrderedJson(text)));
  });

  it.each([
    ["not JSON", "<html>", SyntaxError],
    ["no object", "[1]", TypeError],
    ["an object in the slow path that is no object", "-0", TypeError],
  ])("refuses %s", (_, text, error) => {
    expect(() => recordsFileText(text)).toThrow(error);
  });
});
