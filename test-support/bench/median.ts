/** The middle value of a benchmark's rounds: one slow round on a busy machine does not move it. */
export const median = (values: readonly number[]): number => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
