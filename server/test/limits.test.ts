import { connect, type Socket } from "node:net";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startTestServer, type TestServer } from "../src/testing.ts";
import { call, signIn } from "./support.ts";

let server: TestServer;

beforeAll(async () => {
  server = await startTestServer({ limits: { bodyMs: 400, headersMs: 400, idleMs: 2_000 } });
});
afterAll(() => server.close());

/** A raw connection, for what fetch cannot do: stop halfway through a request. */
async function rawSocket(): Promise<{ socket: Socket; received: () => string; closed: Promise<void> }> {
  const port = Number(new URL(server.baseUrl).port);
  const socket = connect(port, "127.0.0.1");
  await new Promise<void>((resolve, reject) => socket.once("connect", resolve).once("error", reject));
  let text = "";
  socket.on("data", (chunk: Buffer) => (text += chunk.toString("latin1")));
  const closed = new Promise<void>((resolve) => socket.once("close", () => resolve()));
  socket.on("error", () => undefined);
  return { socket, received: () => text, closed };
}

function statusOf(answer: string): number {
  return Number(/^HTTP\/1\.1 (\d{3})/.exec(answer)?.[1]);
}

function bodyOf(answer: string): unknown {
  return JSON.parse(answer.slice(answer.indexOf("\r\n\r\n") + 4));
}

describe("bodies", () => {
  it("answers a call without a valid token before its body has even arrived", async () => {
    const { socket, received } = await rawSocket();
    socket.write("POST /api/events HTTP/1.1\r\nhost: x\r\ncontent-type: application/json\r\ncontent-length: 1000000\r\n\r\n[[[[[[");
    await expect.poll(received, { timeout: 5_000 }).toMatch(/^HTTP\/1\.1 401/);
    socket.destroy();
  });

  it("refuses a deeply nested body without building it", async () => {
    const admin = await signIn(server, server.accounts.admin!);
    const nested = `{"events":${"[".repeat(200_000)}${"]".repeat(200_000)}}`;
    const response = await fetch(`${server.baseUrl}/api/events`, {
      method: "POST",
      headers: { authorization: `Bearer ${admin.accessToken}`, "content-type": "application/json" },
      body: nested,
    });
    expect(response.status).toBe(400);
    expect(await response.json()).toEqual({ error: "The request body nests too deeply to be read." });
  });

  it("keeps the one-megabyte limit", async () => {
    const admin = await signIn(server, server.accounts.admin!);
    const response = await call(server, "POST", "/api/items", { token: admin.accessToken, body: { title: "x".repeat(1_100_000), kind: "deck" } });
    expect(response).toMatchObject({ status: 413, body: { error: "The request body is too large." } });
  });

  it("answers a body that trickles in 408 and closes its connection", async () => {
    const { socket, received, closed } = await rawSocket();
    socket.write("POST /api/auth/login HTTP/1.1\r\nhost: x\r\ncontent-type: application/json\r\ncontent-length: 200\r\n\r\n{\"email\":");
    await closed;
    expect(statusOf(received())).toBe(408);
    expect(bodyOf(received())).toEqual({ error: "The request body arrived too slowly, so the console stopped waiting." });
  });
});

describe("sockets", () => {
  it("closes a connection whose headers never finish", async () => {
    const { socket, received, closed } = await rawSocket();
    socket.write("GET /api/facets HTTP/1.1\r\nhost: x\r\n");
    await closed;
    expect(statusOf(received())).toBe(408);
  });

  it("closes a connection on which nothing moves", async () => {
    const { closed } = await rawSocket();
    await closed;
  });

  it("answers oversized headers with a sentence of its own", async () => {
    const { socket, received, closed } = await rawSocket();
    socket.write(`GET /api/facets HTTP/1.1\r\nhost: x\r\nx-padding: ${"a".repeat(20_000)}\r\n\r\n`);
    await closed;
    expect(statusOf(received())).toBe(431);
    expect(bodyOf(received())).toEqual({ error: "The request headers are too large." });
  });
});

describe("addresses the router cannot take", () => {
  it.each([
    [`/api/items/${"a".repeat(300)}`, 414, "That address is too long."],
    ["/api/items/%E0%A4%A", 400, "That address could not be read."],
  ])("%s answers %i with a sentence", async (path, status, error) => {
    const response = await fetch(`${server.baseUrl}${path}`);
    expect(response.status).toBe(status);
    expect(await response.json()).toEqual({ error });
    expect(response.headers.get("x-content-type-options")).toBe("nosniff");
  });
});

describe("headers on every answer", () => {
  it.each([
    ["an API answer", "/api/facets"],
    ["a missing route", "/nothing-here"],
    ["a refused file address", "/files/art_x?expires=1&signature=x"],
  ])("%s", async (_case, path) => {
    const response = await fetch(`${server.baseUrl}${path}`);
    expect(response.headers.get("x-content-type-options")).toBe("nosniff");
    expect(response.headers.get("content-security-policy")).toContain("default-src 'none'");
    expect(response.headers.get("x-frame-options")).toBe("DENY");
  });
});

describe("connections per client address", () => {
  let capped: TestServer;
  const opened: Socket[] = [];

  beforeAll(async () => {
    capped = await startTestServer({ accounts: {}, limits: { maxConnections: 10, maxConnectionsPerAddress: 3 }, trustedProxies: ["127.0.0.9"] });
  });
  afterAll(async () => {
    for (const socket of opened) socket.destroy();
    await capped.close();
  });

  const openConnections = () => new Promise<number>((resolve, reject) => capped.app.server.getConnections((error, count) => (error ? reject(error) : resolve(count))));

  /** Connects from one loopback address and waits until the server has taken the connection in. */
  async function idleFrom(localAddress: string, expectedOpen: number): Promise<Socket> {
    const socket = connect({ port: Number(new URL(capped.baseUrl).port), host: "127.0.0.1", localAddress });
    socket.on("error", () => undefined);
    opened.push(socket);
    await new Promise<void>((resolve) => socket.once("connect", resolve));
    await expect.poll(openConnections, { timeout: 5_000 }).toBe(expectedOpen);
    return socket;
  }

  async function answerFrom(localAddress: string): Promise<string> {
    const socket = connect({ port: Number(new URL(capped.baseUrl).port), host: "127.0.0.1", localAddress });
    socket.on("error", () => undefined);
    let text = "";
    socket.on("data", (chunk: Buffer) => (text += chunk.toString("latin1")));
    socket.once("connect", () => socket.write("GET /api/facets HTTP/1.1\r\nhost: x\r\nconnection: close\r\n\r\n"));
    await new Promise<void>((resolve) => socket.once("close", () => resolve()));
    return text;
  }

  it("turns away one address past its share with a sentence while others are served, up to the global cap", async () => {
    for (let n = 1; n <= 3; n += 1) await idleFrom("127.0.0.1", n);
    const refused = await answerFrom("127.0.0.1");
    expect(statusOf(refused)).toBe(429);
    expect(bodyOf(refused)).toEqual({ error: "Too many connections are open from your network. Close some and try again." });
    expect(statusOf(await answerFrom("127.0.0.2"))).toBe(401);

    // A trusted proxy carries everybody's connections and meets only the global cap.
    for (let n = 4; n <= 8; n += 1) await idleFrom("127.0.0.9", n);
    await idleFrom("127.0.0.2", 9);
    await idleFrom("127.0.0.3", 10);
    expect(await answerFrom("127.0.0.4")).toBe("");
  });
});

describe("bodies held in memory", () => {
  let roomy: TestServer;
  let token: string;
  const held: Socket[] = [];

  beforeAll(async () => {
    roomy = await startTestServer({ accounts: { rep: { role: "rep" } } });
    token = (await signIn(roomy, roomy.accounts.rep!)).accessToken;
  });
  afterAll(async () => {
    for (const socket of held) socket.destroy();
    await roomy.close();
  });

  const port = () => Number(new URL(roomy.baseUrl).port);
  const headers = (length: number) =>
    `POST /api/run-of-shows/suggest HTTP/1.1\r\nhost: x\r\nauthorization: Bearer ${token}\r\ncontent-type: application/json\r\ncontent-length: ${length}\r\n\r\n`;

  /** A whole megabyte body from one loopback address, answered by its status. */
  function postFrom(localAddress: string): Promise<number> {
    return new Promise((resolve) => {
      const socket = connect({ port: port(), host: "127.0.0.1", localAddress });
      let text = "";
      socket.on("error", () => undefined);
      socket.on("data", (chunk: Buffer) => {
        text += chunk.toString("latin1");
        if (/\r\n\r\n/.test(text)) {
          socket.destroy();
          resolve(statusOf(text));
        }
      });
      const body = `{"context":{},"padding":"${"x".repeat(999_000)}"}`;
      socket.write(headers(Buffer.byteLength(body)) + body);
    });
  }

  it("refuses a body past its address's share at once, reads other addresses' and reads again once they end", async () => {
    const accepted: Socket[] = [];
    roomy.app.server.on("connection", (socket: Socket) => accepted.push(socket));
    for (let n = 0; n < 8; n += 1) {
      const socket = connect({ port: port(), host: "127.0.0.1", localAddress: "127.0.0.1" });
      socket.on("error", () => undefined);
      socket.write(headers(1_048_000) + `{"context":{},"padding":"${"x".repeat(999_000)}`);
      held.push(socket);
    }
    // Probing while the held bodies still arrive would race them for the same share.
    await expect.poll(() => accepted.reduce((sum, socket) => sum + socket.bytesRead, 0), { timeout: 10_000 }).toBeGreaterThan(8 * 999_000);
    expect(await postFrom("127.0.0.1")).toBe(503);
    expect(await postFrom("127.0.0.2")).toBe(200);
    for (const socket of held) socket.destroy();
    await expect.poll(() => postFrom("127.0.0.1"), { timeout: 10_000 }).toBe(200);
  });
});
