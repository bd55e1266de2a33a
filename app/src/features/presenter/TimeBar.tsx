import { formatClock } from "@orvane/shared";
import type { BudgetStatus } from "../../state/selectors/plan.ts";

/** The plan against the clock; the numbers are a plan, not a runtime, so nothing is enforced. */
export function TimeBar({ budget }: { budget: BudgetStatus }) {
  const { plannedSeconds, elapsedSeconds, remainingSeconds, overBudget } = budget;
  const fraction = plannedSeconds > 0 ? Math.min(1, elapsedSeconds / plannedSeconds) : 0;
  return (
    <div className="time-bar">
      <span className="mono">
        {formatClock(elapsedSeconds)} / {formatClock(plannedSeconds)}
      </span>
      <div
        className="time-bar__track"
        role="progressbar"
        aria-label="Time used of the plan"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={Math.round(fraction * 100)}
      >
        <span className={overBudget ? "time-bar__fill time-bar__fill--over" : "time-bar__fill"} style={{ width: `${fraction * 100}%` }} />
      </div>
      {overBudget ? (
        <span className="presenter-badge presenter-badge--danger">+{formatClock(-remainingSeconds)} over</span>
      ) : (
        <span className="presenter-badge presenter-badge--muted">{formatClock(remainingSeconds)} left</span>
      )}
    </div>
  );
}
