import { createHash } from "node:crypto";
import Fastify from "fastify";
import { libraryServer } from "../src/app.ts";
import type { ServerContext } from "../src/context.ts";
import type { RouteRole } from "../src/http.ts";
import type { TestAccount, TestServer } from "../src/testing.ts";

export interface SignedIn {
  accessToken: string;
  refreshToken: string;
  deviceId: string;
}

export async function call(
  server: Pick<TestServer, "baseUrl">,
  method: string,
  path: string,
  options: { token?: string; body?: unknown; headers?: Record<string, string> } = {},
): Promise<{ status: number; body: unknown; headers: Headers }> {
  const headers: Record<string, string> = { ...options.headers };
  if (options.token) headers.authorization = `Bearer ${options.token}`;
  if (options.body !== undefined) headers["content-type"] = "application/json";
  const response = await fetch(`${server.baseUrl}${path}`, {
    method,
    headers,
    body: options.body === undefined ? undefined : JSON.stringify(options.body),
  });
  const text = await response.text();
  return { status: response.status, body: text ? JSON.parse(text) : null, headers: response.headers };
}

export async function signIn(server: Pick<TestServer, "baseUrl">, account: Pick<TestAccount, "email" | "password">): Promise<SignedIn> {
  const { status, body } = await call(server, "POST", "/api/auth/login", {
    body: { email: account.email, password: account.password, deviceName: "Test laptop", platform: "web" },
  });
  if (status !== 200) throw new Error(`sign-in failed with ${status}: ${JSON.stringify(body)}`);
  const result = body as { accessToken: string; refreshToken: string; device: { id: string } };
  return { accessToken: result.accessToken, refreshToken: result.refreshToken, deviceId: result.device.id };
}

export function sha256(bytes: Buffer): string {
  return createHash("sha256").update(bytes).digest("hex");
}

export interface Uploaded {
  itemId: string;
  versionId: string;
  artifactId: string;
}

export interface UploadFile {
  name: string;
  mime: string;
  bytes: Buffer;
}

/** Takes one file through presign, PUT and commit into a version, as the studio does. */
export async function uploadInto(server: Pick<TestServer, "baseUrl">, token: string, itemId: string, versionId: string, file: UploadFile): Promise<string> {
  const ticket = await call(server, "POST", "/api/artifacts/upload", {
    token,
    body: { itemId, versionId, role: "source", filename: file.name, mime: file.mime, sizeBytes: file.bytes.length, checksumSha256: sha256(file.bytes) },
  });
  const { artifactId, uploadUrl } = ticket.body as { artifactId: string; uploadUrl: string };
  const put = await fetch(uploadUrl, { method: "PUT", headers: { "content-type": file.mime }, body: file.bytes });
  if (put.status !== 200) throw new Error(`upload refused: ${put.status} ${await put.text()}`);
  const commit = await call(server, "POST", `/api/artifacts/${artifactId}/commit`, {
    token,
    body: { durationMs: null, width: null, height: null, pageCount: null },
  });
  if (commit.status !== 200) throw new Error(`commit refused: ${commit.status} ${JSON.stringify(commit.body)}`);
  return artifactId;
}

/** Creates an item and uploads one file into its first version. */
export async function createItemWithFile(
  server: Pick<TestServer, "baseUrl">,
  token: string,
  item: { title: string; kind: "video" | "image" | "deck"; tags?: unknown },
  file: UploadFile,
): Promise<Uploaded> {
  const created = await call(server, "POST", "/api/items", { token, body: item });
  const itemId = (created.body as { id: string }).id;
  const detail = await call(server, "GET", `/api/items/${itemId}`, { token });
  const versionId = (detail.body as { currentVersion: { id: string } }).currentVersion.id;
  return { itemId, versionId, artifactId: await uploadInto(server, token, itemId, versionId, file) };
}

export interface RegisteredRoute {
  method: string;
  url: string;
  role: RouteRole | undefined;
  /** The rules the route declares for its answers, by status. */
  answers: Record<string, unknown>;
}

/** Every route the library server registers, as Fastify reports them while they are registered. */
export async function registeredRoutes(ctx: ServerContext): Promise<RegisteredRoute[]> {
  const routes: RegisteredRoute[] = [];
  const probe = Fastify();
  probe.addHook("onRoute", (route) => {
    for (const method of [route.method].flat()) {
      const answers = (route.schema?.response ?? {}) as Record<string, unknown>;
      routes.push({ method, url: route.url, role: route.config?.role, answers });
    }
  });
  await probe.register(libraryServer(ctx, "checked"));
  await probe.ready();
  await probe.close();
  return routes;
}
