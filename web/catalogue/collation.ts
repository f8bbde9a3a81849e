// Sorting many labels under the Chinese collation ("zh-CN": pinyin order, symbols before digits,
// digits before Chinese, Chinese before Latin, case only breaking ties).

const collator = new Intl.Collator("zh-CN");
const baseCollator = new Intl.Collator("zh-CN", { sensitivity: "base" });

/** How many leading characters are ranked ahead of the sort. */
const PREFIX = 4;

/**
 * ASCII letters and digits and the common Chinese characters: each sorts by exactly one primary
 * weight and takes part in no contraction, so texts that begin with them order by the primary
 * ranks of those characters, as far as they differ.
 */
function isSimple(code: number): boolean {
  return (
    (code >= 0x30 && code <= 0x39) ||
    (code >= 0x41 && code <= 0x5a) ||
    (code >= 0x61 && code <= 0x7a) ||
    (code >= 0x4e00 && code <= 0x9fff)
  );
}

/**
 * A comparison of positions in `texts` that orders them as the Chinese collation does. Leading
 * simple characters are ranked once, so most comparisons of a large sort compare small integers;
 * the collation itself decides the rest (equal prefixes, other characters, case and accents).
 */
export function collationOrder(texts: readonly string[]): (a: number, b: number) => number {
  const codes = new Set<number>();
  for (const text of texts) {
    for (let i = 0; i < PREFIX && i < text.length && isSimple(text.charCodeAt(i)); i++) {
      codes.add(text.charCodeAt(i));
    }
  }
  const sorted = [...codes].map((code) => String.fromCharCode(code)).sort(collator.compare);
  // Every simple character code is below 0xa000; characters equal at the primary level ("a"
  // and "A") share a rank.
  const rankOf = new Int32Array(0xa000);
  let rank = 0;
  sorted.forEach((char, i) => {
    if (i > 0 && baseCollator.compare(sorted[i - 1], char) !== 0) rank += 1;
    rankOf[char.charCodeAt(0)] = rank;
  });

  const ranks = new Int32Array(texts.length * PREFIX);
  const lengths = new Uint8Array(texts.length);
  const whole = new Uint8Array(texts.length);
  texts.forEach((text, t) => {
    let i = 0;
    while (i < PREFIX && i < text.length && isSimple(text.charCodeAt(i))) {
      ranks[t * PREFIX + i] = rankOf[text.charCodeAt(i)];
      i += 1;
    }
    lengths[t] = i;
    whole[t] = i === text.length ? 1 : 0;
  });

  return (a, b) => {
    const lengthA = lengths[a];
    const lengthB = lengths[b];
    const shared = Math.min(lengthA, lengthB);
    for (let i = 0; i < shared; i++) {
      const difference = ranks[a * PREFIX + i] - ranks[b * PREFIX + i];
      if (difference !== 0) return difference;
    }
    // A text that ends where the other goes on with a simple character sorts first.
    if (lengthA < lengthB && whole[a]) return -1;
    if (lengthB < lengthA && whole[b]) return 1;
    return texts[a] === texts[b] ? 0 : collator.compare(texts[a], texts[b]);
  };
}
