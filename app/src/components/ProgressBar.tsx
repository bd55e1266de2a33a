export interface ProgressBarProps {
  percent: number;
  label: string;
  thin?: boolean;
}

/** An accessible bar from 0 to 100. */
export function ProgressBar({ percent, label, thin = false }: ProgressBarProps) {
  return (
    <div
      className={thin ? "progress progress--thin" : "progress"}
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={percent}
    >
      <span style={{ width: `${percent}%` }} />
    </div>
  );
}
