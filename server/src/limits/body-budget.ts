/**
 * Bytes of request bodies held in memory at once, in all and per client address. A body is read
 * whole before it is parsed, so without a bound hundreds of slow one-megabyte bodies held the
 * server's memory at their size, and the heap they grew was never handed back.
 */
export class BodyBudget {
  private held = 0;
  private readonly perAddress = new Map<string, number>();

  constructor(
    private readonly totalBytes: number,
    private readonly addressBytes: number,
  ) {}

  /** Reserves `bytes` more for the address; false when either bound would be passed, and nothing is reserved. */
  take(address: string, bytes: number): boolean {
    const mine = this.perAddress.get(address) ?? 0;
    if (this.held + bytes > this.totalBytes || mine + bytes > this.addressBytes) return false;
    this.held += bytes;
    this.perAddress.set(address, mine + bytes);
    return true;
  }

  give(address: string, bytes: number): void {
    this.held -= bytes;
    const left = (this.perAddress.get(address) ?? 0) - bytes;
    if (left <= 0) this.perAddress.delete(address);
    else this.perAddress.set(address, left);
  }
}
