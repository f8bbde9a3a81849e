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

/** The leading simple characters of every text, ranked once. */
interface Prefixes {
  /** Per text, PREFIX slots: the primary ranks of its leading simple characters. */
  readonly ranks: Int32Array;
  /** Per text: how many leading characters are simple (at most PREFIX). */
  readonly lengths: Uint8Array;
  /** Per text: 1 when the text consists of its ranked characters alone. */
  readonly whole: Uint8Array;
  /** One more than the highest rank. */
  readonly rankCount: number;
}

function rankPrefixes(texts: readonly string[]): Prefixes {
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
  return { ranks, lengths, whole, rankCount: rank + 1 };
}

/**
 * A comparison of positions in `texts` that orders them as the Chinese collation does. Leading
 * simple characters are ranked once, so most comparisons compare small integers; the collation
 * itself decides the rest (equal prefixes, other characters, case and accents).
 */
function compareWith(
  texts: readonly string[],
  { ranks, lengths, whole }: Prefixes,
): (a: number, b: number) => number {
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

/** How many leading characters the numeric sort keys hold. */
const KEYED = 2;

/**
 * The positions of `texts`, sorted by their group (a small whole number, lower first), then by
 * the Chinese collation, then by position. Each text gets a number made of its group and the
 * ranks of its first two characters, and the numbers are sorted without calling a comparison;
 * only texts that these numbers do not tell apart are then compared one with another.
 */
export function collationSort(texts: readonly string[], groups: ArrayLike<number>): number[] {
  const prefixes = rankPrefixes(texts);
  const compare = compareWith(texts, prefixes);
  const count = texts.length;
  let groupCount = 0;
  for (let t = 0; t < count; t++) groupCount = Math.max(groupCount, groups[t] + 1);
  // A key's character slot: 0 where a character that is not simple stands (its place among the
  // others is unknown), 1 past the end of the text, the character's rank + 2 otherwise.
  const base = prefixes.rankCount + 2;
  if (groupCount * base ** KEYED * count > Number.MAX_SAFE_INTEGER) {
    return Array.from({ length: count }, (_, t) => t).sort(
      (a, b) => groups[a] - groups[b] || compare(a, b),
    );
  }
  const slot = (t: number, i: number) =>
    i < prefixes.lengths[t] ? prefixes.ranks[t * PREFIX + i] + 2 : prefixes.whole[t];
  const keys = new Float64Array(count);
  for (let t = 0; t < count; t++) {
    let key = groups[t];
    for (let i = 0; i < KEYED; i++) key = key * base + slot(t, i);
    keys[t] = key * count + t;
  }
  keys.sort();
  const order: number[] = new Array(count);
  for (let i = 0; i < count; i++) order[i] = keys[i] % count;

  // Texts with equal keys are compared whole. A 0 slot says nothing about the text's place, so
  // where a text has one, all texts that share its key before that slot are compared whole,
  // first put in order of position so that texts the collation finds equal keep that order.
  const sameUpTo = (a: number, b: number, slots: number) => {
    if (groups[a] !== groups[b]) return false;
    for (let i = 0; i < slots; i++) if (slot(a, i) !== slot(b, i)) return false;
    return true;
  };
  let start = 0;
  while (start < count) {
    const first = order[start];
    let slots = 0;
    while (slots < KEYED && slot(first, slots) !== 0) slots += 1;
    let end = start + 1;
    while (end < count && sameUpTo(first, order[end], slots)) end += 1;
    if (end - start > 1) {
      const range = order.slice(start, end);
      if (slots < KEYED) range.sort((a, b) => a - b);
      range.sort(compare);
      for (let i = start; i < end; i++) order[i] = range[i - start];
    }
    start = end;
  }
  return order;
}
