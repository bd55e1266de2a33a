// Some web views (WebKitGTK among them) cannot yet iterate a ReadableStream with `for await`,
// which the PDF renderer does both in the page and in its worker. Installed only where missing.

type IterableStream = ReadableStream<unknown> & { [Symbol.asyncIterator]?: unknown; values?: unknown };

async function* iterate<T>(this: ReadableStream<T>): AsyncGenerator<T, void, undefined> {
  const reader = this.getReader();
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) return;
      yield value;
    }
  } finally {
    // Leaving the loop early (break, throw) must let go of the stream, as the native form does.
    await reader.cancel().catch(() => undefined);
    reader.releaseLock();
  }
}

export function installStreamIteration(scope: { ReadableStream?: typeof ReadableStream } = globalThis): void {
  const prototype = scope.ReadableStream?.prototype as IterableStream | undefined;
  if (!prototype || typeof prototype[Symbol.asyncIterator] === "function") return;
  Object.defineProperty(prototype, Symbol.asyncIterator, { value: iterate, writable: true, configurable: true });
  if (typeof prototype.values !== "function") {
    Object.defineProperty(prototype, "values", { value: iterate, writable: true, configurable: true });
  }
}

installStreamIteration();
