import { createHash } from "node:crypto";
import { writePdf } from "@orvane/server/src/demo/pdf.ts";
import type { TestAccount, TestServer } from "@orvane/server/src/testing.ts";

/** A studio session against a real library server, for putting a catalogue in place in tests. */
export interface Studio {
  addDeck(title: string, pages?: number): Promise<{ itemId: string; versionId: string; artifactId: string }>;
  destroy(itemId: string): Promise<void>;
  revision(): Promise<number>;
}

async function call(server: TestServer, method: string, path: string, token: string, body?: unknown): Promise<unknown> {
  const response = await fetch(`${server.baseUrl}${path}`, {
    method,
    headers: { authorization: `Bearer ${token}`, ...(body === undefined ? {} : { "content-type": "application/json" }) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  if (!response.ok) throw new Error(`${method} ${path} answered ${response.status}: ${text}`);
  return text ? JSON.parse(text) : null;
}

export async function openStudio(server: TestServer, account: TestAccount): Promise<Studio> {
  const login = (await (
    await fetch(`${server.baseUrl}/api/auth/login`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ email: account.email, password: account.password, deviceName: "Studio", platform: "web" }),
    })
  ).json()) as { accessToken: string };
  const token = login.accessToken;

  return {
    async addDeck(title, pages = 2) {
      const bytes = writePdf(Array.from({ length: pages }, (_, i) => ({ title: `${title} ${i + 1}`, lines: ["For tests"] })));
      const created = (await call(server, "POST", "/api/items", token, { title, kind: "deck" })) as { id: string };
      const detail = (await call(server, "GET", `/api/items/${created.id}`, token)) as { currentVersion: { id: string } };
      const versionId = detail.currentVersion.id;
      const ticket = (await call(server, "POST", "/api/artifacts/upload", token, {
        itemId: created.id,
        versionId,
        role: "source",
        filename: `${title}.pdf`,
        mime: "application/pdf",
        sizeBytes: bytes.length,
        checksumSha256: createHash("sha256").update(bytes).digest("hex"),
      })) as { artifactId: string; uploadUrl: string };
      const put = await fetch(ticket.uploadUrl, { method: "PUT", headers: { "content-type": "application/pdf" }, body: new Uint8Array(bytes) });
      if (!put.ok) throw new Error(`upload refused: ${put.status}`);
      await call(server, "POST", `/api/artifacts/${ticket.artifactId}/commit`, token, {
        durationMs: null,
        width: null,
        height: null,
        pageCount: null,
      });
      await server.ctx.derivations.idle();
      await call(server, "PATCH", `/api/items/${created.id}`, token, { status: "published" });
      return { itemId: created.id, versionId, artifactId: ticket.artifactId };
    },
    async destroy(itemId) {
      await call(server, "DELETE", `/api/items/${itemId}/purge`, token);
    },
    async revision() {
      return ((await call(server, "GET", "/api/sync/manifest", token)) as { revision: number }).revision;
    },
  };
}
