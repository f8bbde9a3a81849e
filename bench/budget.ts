// One line per budget, which scripts/bench.sh gathers into its closing tally:
//   budget NAME: FIGURE (goal GOAL) met      or      … missed
export interface Goal {
  /** The figure that meets the goal at its limit. */
  readonly limit: number;
  /** "at most" (times, sizes) or "at least" (throughputs, ratios). */
  readonly kind?: "at most" | "at least";
  readonly unit: string;
  /** Decimal places of the figure and the goal. */
  readonly digits?: number;
}

export function budgetLine(name: string, figure: number, goal: Goal): string {
  const digits = goal.digits ?? 1;
  const atLeast = goal.kind === "at least";
  const met = Number.isFinite(figure) && (atLeast ? figure >= goal.limit : figure <= goal.limit);
  const show = (value: number) => `${value.toFixed(digits)}${goal.unit ? ` ${goal.unit}` : ""}`;
  return `budget ${name}: ${show(figure)} (goal ${atLeast ? "≥" : "≤"} ${show(goal.limit)}) ${met ? "met" : "missed"}`;
}

export function reportBudget(name: string, figure: number, goal: Goal): void {
  console.log(budgetLine(name, figure, goal));
}

export const median = (values: readonly number[]): number =>
  [...values].sort((a, b) => a - b)[values.length >> 1];
/** The 90th percentile: the value that 90 % of the samples do not exceed. */
export const p90 = (values: readonly number[]): number =>
  [...values].sort((a, b) => a - b)[
    Math.min(values.length - 1, Math.ceil(values.length * 0.9) - 1)
  ];
