import type { WebStore } from "./web-store.ts";

// A browser tab has no credential store, so secrets are sealed with AES-GCM under a key that
// cannot be exported from the browser: what lands in IndexedDB is never the secret in the clear.

const KEY_RECORD = "secret-key";

interface SealedSecret {
  iv: Uint8Array<ArrayBuffer>;
  data: ArrayBuffer;
}

function reason(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export class SecretBox {
  private key: Promise<CryptoKey> | null = null;

  constructor(private readonly store: WebStore) {}

  async get(name: string): Promise<string | null> {
    try {
      const sealed = await this.store.get<SealedSecret>("secrets", name);
      if (!sealed) return null;
      const plain = await crypto.subtle.decrypt({ name: "AES-GCM", iv: sealed.iv }, await this.secretKey(), sealed.data);
      return new TextDecoder().decode(plain);
    } catch (error) {
      throw new Error(`could not read credential: ${reason(error)}`);
    }
  }

  async set(name: string, value: string): Promise<void> {
    try {
      const iv = crypto.getRandomValues(new Uint8Array(12));
      const data = await crypto.subtle.encrypt(
        { name: "AES-GCM", iv },
        await this.secretKey(),
        new TextEncoder().encode(value),
      );
      await this.store.put("secrets", name, { iv, data } satisfies SealedSecret);
    } catch (error) {
      throw new Error(`could not store credential: ${reason(error)}`);
    }
  }

  async delete(name: string): Promise<void> {
    try {
      await this.store.delete("secrets", name);
    } catch (error) {
      throw new Error(`could not delete credential: ${reason(error)}`);
    }
  }

  private secretKey(): Promise<CryptoKey> {
    this.key ??= this.loadOrCreateKey().catch((error: unknown) => {
      this.key = null;
      throw error;
    });
    return this.key;
  }

  private async loadOrCreateKey(): Promise<CryptoKey> {
    const existing = await this.store.get<CryptoKey>("records", KEY_RECORD);
    if (existing) return existing;
    const candidate = await crypto.subtle.generateKey({ name: "AES-GCM", length: 256 }, false, ["encrypt", "decrypt"]);
    // Another tab may have created its key meanwhile; the first one stored wins, in one transaction.
    let kept = candidate;
    await this.store.update(["records"], (tx) => {
      const records = tx.objectStore("records");
      const read = records.get(KEY_RECORD);
      read.onsuccess = () => {
        if (read.result) kept = read.result as CryptoKey;
        else records.put(candidate, KEY_RECORD);
      };
    });
    return kept;
  }
}
