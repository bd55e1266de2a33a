// The browser adapter's stand-in for the shell's database and blob folder: one IndexedDB database.

const DATABASE_NAME = "orvane-presenter";
const DATABASE_VERSION = 1;

/** records: the local state and the secret key; secrets: sealed values; blobs: rows; files: bytes. */
export type StoreName = "records" | "secrets" | "blobs" | "files";
const STORE_NAMES: readonly StoreName[] = ["records", "secrets", "blobs", "files"];

function settled<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error("the browser storage request failed"));
  });
}

function committed(transaction: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    transaction.oncomplete = () => resolve();
    transaction.onerror = () => reject(transaction.error ?? new Error("the browser storage transaction failed"));
    transaction.onabort = () => reject(transaction.error ?? new Error("the browser storage transaction was aborted"));
  });
}

export class WebStore {
  private constructor(private readonly db: IDBDatabase) {}

  static async open(): Promise<WebStore> {
    const request = indexedDB.open(DATABASE_NAME, DATABASE_VERSION);
    request.onupgradeneeded = () => {
      for (const name of STORE_NAMES) {
        if (!request.result.objectStoreNames.contains(name)) request.result.createObjectStore(name);
      }
    };
    const db = await settled(request);
    // Another tab upgrading the schema must not be blocked by this one.
    db.onversionchange = () => db.close();
    return new WebStore(db);
  }

  async get<T>(store: StoreName, key: string): Promise<T | undefined> {
    return (await settled(this.db.transaction(store).objectStore(store).get(key))) as T | undefined;
  }

  async getAll<T>(store: StoreName): Promise<T[]> {
    return (await settled(this.db.transaction(store).objectStore(store).getAll())) as T[];
  }

  async put(store: StoreName, key: string, value: unknown): Promise<void> {
    await this.update([store], (tx) => tx.objectStore(store).put(value, key));
  }

  async delete(store: StoreName, key: string): Promise<void> {
    await this.update([store], (tx) => tx.objectStore(store).delete(key));
  }

  /**
   * Runs `work` in one read-write transaction over `stores`, so that a row and its bytes are
   * written or removed together. `work` may only queue requests: awaiting anything else inside it
   * would let the transaction commit early.
   */
  async update(stores: readonly StoreName[], work: (tx: IDBTransaction) => void): Promise<void> {
    const transaction = this.db.transaction(stores, "readwrite");
    const done = committed(transaction);
    work(transaction);
    await done;
  }

  close(): void {
    this.db.close();
  }
}

/** Resolves with a request's result from inside `WebStore.update`. */
export function requestResult<T>(request: IDBRequest<T>): Promise<T> {
  return settled(request);
}
