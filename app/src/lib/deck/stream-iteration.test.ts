import { describe, expect, it } from "vitest";
import { installStreamIteration } from "./stream-iteration.ts";

/** A stream class as a web view without `for await` support has it: readers only. */
function bareStreamClass() {
  class BareStream {
    constructor(readonly inner: ReadableStream<number>) {}
    getReader() {
      return this.inner.getReader();
    }
  }
  return BareStream;
}

function numbers(count: number, cancelled: string[]): ReadableStream<number> {
  let next = 0;
  return new ReadableStream<number>({
    pull(controller) {
      if (next < count) controller.enqueue(next++);
      else controller.close();
    },
    cancel: () => void cancelled.push("cancelled"),
  });
}

describe("installStreamIteration", () => {
  it("lets a stream without native iteration be read with for await, and lets go of it on an early exit", async () => {
    const BareStream = bareStreamClass();
    installStreamIteration({ ReadableStream: BareStream as unknown as typeof ReadableStream });
    const cancelled: string[] = [];

    const all: number[] = [];
    for await (const value of new BareStream(numbers(3, cancelled)) as unknown as AsyncIterable<number>) all.push(value);
    expect(all).toEqual([0, 1, 2]);

    const source = numbers(10, cancelled);
    for await (const value of new BareStream(source) as unknown as AsyncIterable<number>) if (value === 1) break;
    expect(cancelled).toEqual(["cancelled"]);
    expect(source.locked).toBe(false);
  });

  it("leaves a native iterator alone", () => {
    const iterator = () => Reflect.get(ReadableStream.prototype, Symbol.asyncIterator);
    const native = iterator();
    installStreamIteration();
    expect(iterator()).toBe(native);
  });
});
