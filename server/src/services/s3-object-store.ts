import { createReadStream, createWriteStream } from "node:fs";
import { Agent as HttpAgent } from "node:http";
import { Agent as HttpsAgent } from "node:https";
import type { Readable } from "node:stream";
import { pipeline } from "node:stream/promises";
import { DeleteObjectCommand, GetObjectCommand, HeadBucketCommand, HeadObjectCommand, S3Client, S3ServiceException } from "@aws-sdk/client-s3";
import { Upload } from "@aws-sdk/lib-storage";
import { checkedKey, ObjectStoreFault, type ByteRange, type ObjectStore } from "./object-store.ts";

/** A bucket of an S3-compatible store, as `--object-store s3://bucket?endpoint=…&region=…` names it. */
export interface S3Location {
  bucket: string;
  /** Left out for Amazon S3 itself; any other S3-compatible store is reached at its own address. */
  endpoint: string | undefined;
  region: string;
}

const SETTINGS = new Set(["endpoint", "region"]);
const DEFAULT_REGION = "us-east-1";
/** Every download in flight holds one connection to the store while it streams. */
const MAX_STORE_CONNECTIONS = 512;
const CONNECT_TIMEOUT_MS = 10_000;
/** Quiet for this long mid-transfer means the store is gone; a slow client only slows the stream down. */
const SOCKET_IDLE_MS = 120_000;

/**
 * Reads an object-store address. Credentials never go in it: the store is reached with the
 * standard AWS environment variables (or the machine's role), so no key ends up in a command
 * line, a process list or a log.
 */
export function readS3Location(text: string, env: NodeJS.ProcessEnv): S3Location {
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    throw new Error(`not an object-store address: ${text} (expected s3://bucket?endpoint=…&region=…)`);
  }
  if (url.protocol !== "s3:") throw new Error(`not an object-store address: ${text} (it must start with s3://)`);
  if (url.username || url.password) {
    throw new Error("an object-store address must not carry credentials: set AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY instead");
  }
  const bucket = url.hostname;
  if (!/^[a-z0-9][a-z0-9.-]{1,61}[a-z0-9]$/.test(bucket)) throw new Error(`not a bucket name: ${bucket || "(none)"}`);
  if (url.pathname !== "" && url.pathname !== "/") throw new Error(`an object-store address names a bucket only, not a folder in it: ${text}`);
  const unknown = [...url.searchParams.keys()].find((name) => !SETTINGS.has(name));
  if (unknown !== undefined) throw new Error(`unknown object-store setting: ${unknown} (known: endpoint, region)`);
  const endpoint = url.searchParams.get("endpoint") ?? undefined;
  if (endpoint !== undefined && !/^https?:\/\/[^/?#\s]+\/?$/.test(endpoint)) {
    throw new Error(`not an object-store endpoint (scheme, host and port only): ${endpoint}`);
  }
  return { bucket, endpoint, region: url.searchParams.get("region") || env.AWS_REGION || DEFAULT_REGION };
}

export function describeS3Location(location: S3Location): string {
  return `s3://${location.bucket}${location.endpoint ? ` at ${location.endpoint}` : ""}`;
}

function isMissing(error: unknown): boolean {
  return error instanceof S3ServiceException && (error.name === "NotFound" || error.name === "NoSuchKey" || error.$metadata.httpStatusCode === 404);
}

function reason(error: unknown): string {
  const text = error instanceof Error ? error.message || error.name : String(error);
  return text.replace(/\.$/, "");
}

/** Any store that speaks the S3 API: Amazon S3, or one of the many compatible servers. */
export class S3ObjectStore implements ObjectStore {
  private readonly client: S3Client;
  private readonly name: string;

  constructor(private readonly location: S3Location) {
    this.name = describeS3Location(location);
    this.client = new S3Client({
      region: location.region,
      endpoint: location.endpoint,
      // Compatible stores mostly serve buckets as paths; virtual hosts would need DNS for each bucket.
      forcePathStyle: location.endpoint !== undefined,
      // Bytes are checked against the upload's SHA-256 before they reach the store; the extra
      // checksum frames the SDK would add by default are not understood by every compatible store.
      requestChecksumCalculation: "WHEN_REQUIRED",
      responseChecksumValidation: "WHEN_REQUIRED",
      requestHandler: {
        connectionTimeout: CONNECT_TIMEOUT_MS,
        socketTimeout: SOCKET_IDLE_MS,
        httpAgent: new HttpAgent({ keepAlive: true, maxSockets: MAX_STORE_CONNECTIONS }),
        httpsAgent: new HttpsAgent({ keepAlive: true, maxSockets: MAX_STORE_CONNECTIONS }),
      },
    });
  }

  /** Asked once at start-up, so a wrong bucket or missing credentials stop the server with a sentence. */
  async checkReachable(): Promise<void> {
    try {
      await this.client.send(new HeadBucketCommand({ Bucket: this.location.bucket }));
    } catch (error) {
      throw new Error(`the object store ${this.name} cannot be used: ${isMissing(error) ? "there is no such bucket" : reason(error)}`);
    }
  }

  async sizeOf(key: string): Promise<number | null> {
    try {
      const head = await this.client.send(new HeadObjectCommand({ Bucket: this.location.bucket, Key: checkedKey(key) }));
      return head.ContentLength ?? 0;
    } catch (error) {
      if (isMissing(error)) return null;
      throw this.failure("look up", key, error);
    }
  }

  async openRead(key: string, range?: ByteRange): Promise<Readable | null> {
    try {
      const answer = await this.client.send(
        new GetObjectCommand({ Bucket: this.location.bucket, Key: checkedKey(key), Range: range ? `bytes=${range.start}-${range.end}` : undefined }),
      );
      return answer.Body as Readable;
    } catch (error) {
      if (isMissing(error)) return null;
      throw this.failure("read", key, error);
    }
  }

  async putFile(key: string, file: string): Promise<void> {
    // Large files go up in parts, so no single request has to carry a whole master.
    const upload = new Upload({ client: this.client, params: { Bucket: this.location.bucket, Key: checkedKey(key), Body: createReadStream(file) } });
    try {
      await upload.done();
    } catch (error) {
      throw this.failure("store", key, error);
    }
  }

  async copyToFile(key: string, destination: string): Promise<void> {
    const body = await this.openRead(key);
    if (body === null) throw new Error(`The object store ${this.name} has no object ${key}; it may have been deleted.`);
    try {
      await pipeline(body, createWriteStream(destination, { mode: 0o600 }));
    } catch (error) {
      throw this.failure("read", key, error);
    }
  }

  async remove(key: string): Promise<boolean> {
    try {
      await this.client.send(new DeleteObjectCommand({ Bucket: this.location.bucket, Key: checkedKey(key) }));
      return true;
    } catch {
      return false;
    }
  }

  close(): void {
    this.client.destroy();
  }

  private failure(action: string, key: string, error: unknown): ObjectStoreFault {
    return new ObjectStoreFault(`The object store ${this.name} could not ${action} ${key}: ${reason(error)}.`);
  }
}
