/**
 * Lets at most `slots` tasks run at once and queues up to `queueLimit` more; beyond that a task
 * is refused at once instead of waiting behind a flood.
 */
export class ConcurrencyGate {
  private running = 0;
  private readonly waiting: (() => void)[] = [];

  constructor(
    private readonly slots: number,
    private readonly queueLimit: number,
  ) {}

  /** Runs the task when a slot is free; null when the queue is full and the task never ran. */
  async run<T>(task: () => Promise<T>): Promise<{ value: T } | null> {
    if (this.running >= this.slots) {
      if (this.waiting.length >= this.queueLimit) return null;
      await new Promise<void>((resolve) => this.waiting.push(resolve));
    } else {
      this.running += 1;
    }
    try {
      return { value: await task() };
    } finally {
      const next = this.waiting.shift();
      // The slot passes straight to the next waiter, so `running` only falls when nobody waits.
      if (next) next();
      else this.running -= 1;
    }
  }
}
