import type { TestAccount, TestServer } from "../src/testing.ts";

export interface SignedIn {
  accessToken: string;
  refreshToken: string;
  deviceId: string;
}

export async function call(
  server: TestServer,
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

export async function signIn(server: TestServer, account: Pick<TestAccount, "email" | "password">): Promise<SignedIn> {
  const { status, body } = await call(server, "POST", "/api/auth/login", {
    body: { email: account.email, password: account.password, deviceName: "Test laptop", platform: "web" },
  });
  if (status !== 200) throw new Error(`sign-in failed with ${status}: ${JSON.stringify(body)}`);
  const result = body as { accessToken: string; refreshToken: string; device: { id: string } };
  return { accessToken: result.accessToken, refreshToken: result.refreshToken, deviceId: result.device.id };
}
