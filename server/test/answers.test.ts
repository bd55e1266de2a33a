import {
  zAccessChanged,
  zAccountCreated,
  zAccountRemoved,
  zArtifactCommitted,
  zManifestAnswer,
  zDownloadGrant,
  zDownloadGrants,
  zFacetAddition,
  zFacetList,
  zFacetRemoval,
  zItemArchived,
  zItemCreated,
  zItemSaved,
  zLoginResult,
  zPasswordChanged,
  zPasswordReset,
  zPresentationEventResult,
  zPurgeResult,
  zRefreshResult,
  zRunOfShowSuggestion,
  zStoredUpload,
  zStudioBoard,
  zStudioItemDetail,
  zStudioItemList,
  zStudioUserList,
  zUploadTicket,
  zVersionCreated,
} from "@orvane/shared";
import { afterAll, beforeAll, expect, it } from "vitest";
import type { z } from "zod";
import { writePdf } from "../src/demo/pdf.ts";
import { startTestServer, type TestServer } from "../src/testing.ts";
import { call, registeredRoutes, sha256, signIn, type RegisteredRoute } from "./support.ts";

// The contract between the server and its clients: each route's real answer, as the bytes
// arrive, read with the very rule the client reads it with and the route declares.

interface Answer {
  route: string;
  status: number;
  rule: z.ZodType;
  body: unknown;
}

let server: TestServer;
let routes: RegisteredRoute[];
const answers: Answer[] = [];

/** Takes one route's answer and reads it with its rule, as the client does; the first unreadable answer stops the walk. */
async function answer<T>(route: string, rule: z.ZodType<T>, path: string, options: Parameters<typeof call>[3] = {}): Promise<T> {
  const [method] = route.split(" ");
  const { status, body } = await call(server, method!, path, options);
  answers.push({ route, status, rule, body });
  return rule.parse(body);
}

beforeAll(async () => {
  server = await startTestServer();
  routes = await registeredRoutes(server.ctx);
  const deck = writePdf([{ title: "Kestrel Bay", lines: ["Three towers on the water"] }]);
  const login = { email: server.accounts.admin!.email, password: server.accounts.admin!.password, deviceName: "Laptop", platform: "web" };
  const signedIn = await answer("POST /api/auth/login", zLoginResult, "/api/auth/login", { body: login });
  const refreshed = await answer("POST /api/auth/refresh", zRefreshResult, "/api/auth/refresh", { body: { refreshToken: signedIn.refreshToken } });
  const admin = refreshed.accessToken;
  const rep = (await signIn(server, server.accounts.rep!)).accessToken;
  const operator = (await signIn(server, server.accounts.operator!)).accessToken;

  await answer("GET /api/facets", zFacetList, "/api/facets", { token: rep });
  await answer("POST /api/facets", zFacetAddition, "/api/facets", { token: admin, body: { facet: "sectors", value: "Space Tourism" } });
  await answer("DELETE /api/facets", zFacetRemoval, "/api/facets", { token: admin, body: { facet: "sectors", value: "space-tourism" } });

  const { id: itemId } = await answer("POST /api/items", zItemCreated, "/api/items", { token: admin, body: { title: "Kestrel Bay", kind: "deck" } });
  const detail = await answer("GET /api/items/:id", zStudioItemDetail, `/api/items/${itemId}`, { token: admin });
  const upload = { itemId, versionId: detail.currentVersion!.id, role: "source", filename: "Kestrel Bay.pdf", mime: "application/pdf" };
  const ticket = await answer("POST /api/artifacts/upload", zUploadTicket, "/api/artifacts/upload", {
    token: admin,
    body: { ...upload, sizeBytes: deck.length, checksumSha256: sha256(deck) },
  });
  const put = await fetch(ticket.uploadUrl, { method: "PUT", headers: { "content-type": "application/pdf" }, body: deck });
  const stored: unknown = await put.json();
  answers.push({ route: "PUT /uploads/:artifactId", status: put.status, rule: zStoredUpload, body: stored });
  zStoredUpload.parse(stored);
  const { artifactId } = ticket;
  const readings = { durationMs: null, width: null, height: null, pageCount: 1 };
  await answer("POST /api/artifacts/:id/commit", zArtifactCommitted, `/api/artifacts/${artifactId}/commit`, { token: admin, body: readings });
  await server.ctx.derivations.idle();
  await answer("PATCH /api/items/:id", zItemSaved, `/api/items/${itemId}`, { token: admin, body: { status: "published" } });
  await answer("POST /api/items/:id/versions", zVersionCreated, `/api/items/${itemId}/versions`, {
    token: admin,
    body: { changelog: "A new cut" },
  });
  await answer("GET /api/items", zStudioItemList, "/api/items?take=10", { token: admin });
  await answer("GET /api/publish-board", zStudioBoard, "/api/publish-board", { token: admin });

  await answer("GET /api/sync/manifest", zManifestAnswer, "/api/sync/manifest", { token: rep });
  await answer("GET /api/artifacts/:id/download", zDownloadGrant, `/api/artifacts/${artifactId}/download`, { token: rep });
  await answer("POST /api/artifacts/download-grants", zDownloadGrants, "/api/artifacts/download-grants", {
    token: rep,
    body: { artifactIds: [artifactId, "art_nothing"] },
  });
  await answer("POST /api/run-of-shows/suggest", zRunOfShowSuggestion, "/api/run-of-shows/suggest", { token: rep, body: { context: {} } });
  const viewing = { itemId, startedAt: "2026-03-01T09:30:00.000Z", endedAt: "2026-03-01T09:31:00.000Z", dwellMs: 60_000 };
  await answer("POST /api/events", zPresentationEventResult, "/api/events", { token: rep, body: { events: [viewing, { itemId }] } });

  await answer("GET /api/reps", zStudioUserList, "/api/reps", { token: operator });
  const invitation = { email: "dana@example.test", name: "Dana Whitfield", role: "rep", password: "Quiet-Harbour-Gate-52" };
  const { id: personId } = await answer("POST /api/reps", zAccountCreated, "/api/reps", { token: admin, body: invitation });
  await answer("PATCH /api/reps/:id", zAccessChanged, `/api/reps/${personId}`, { token: admin, body: { active: false } });
  await answer("POST /api/reps/:id/password", zPasswordReset, `/api/reps/${personId}/password`, {
    token: admin,
    body: { password: "Fresh-Harbour-Lantern-42" },
  });
  await answer("DELETE /api/reps/:id", zAccountRemoved, `/api/reps/${personId}`, { token: admin });
  await answer("POST /api/auth/password", zPasswordChanged, "/api/auth/password", {
    token: rep,
    body: { currentPassword: server.accounts.rep!.password, newPassword: "Quiet-Meadow-Compass-77" },
  });

  await answer("DELETE /api/items/:id", zItemArchived, `/api/items/${itemId}`, { token: admin });
  await answer("DELETE /api/items/:id/purge", zPurgeResult, `/api/items/${itemId}/purge`, { token: admin });
});
afterAll(() => server.close());

it("takes an answer of every route that declares one, read with the rule the route declares for its status", () => {
  const declared = routes.filter((route) => Object.keys(route.answers).length > 0 && route.method !== "HEAD");
  expect(answers.map((taken) => taken.route).sort()).toEqual(declared.map((route) => `${route.method} ${route.url}`).sort());
  for (const taken of answers) {
    const route = declared.find((candidate) => `${candidate.method} ${candidate.url}` === taken.route)!;
    expect({ route: taken.route, declared: route.answers[taken.status] === taken.rule }).toEqual({ route: taken.route, declared: true });
  }
});

it("answers with something to read: a manifest with its item, a grant and a refusal side by side", () => {
  const bodyOf = (route: string) => answers.find((taken) => taken.route === route)!.body as Record<string, unknown[]>;
  expect(bodyOf("GET /api/sync/manifest").items).toHaveLength(1);
  expect(bodyOf("POST /api/artifacts/download-grants").grants).toEqual([
    expect.objectContaining({ url: expect.any(String) }),
    expect.objectContaining({ refused: expect.any(String) }),
  ]);
  expect(bodyOf("POST /api/events").refused).toHaveLength(1);
});
