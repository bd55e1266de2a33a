import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { FastifyInstance } from "fastify";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { TEAM_ACCESS_CASES, TEAM_ROLES } from "../../test-support/team-access.ts";
import { buildApp } from "../src/app.ts";
import type { ServerContext } from "../src/context.ts";
import { createAccount } from "../src/services/accounts.ts";

// The team table the studio's buttons are tested against, asked of the server's own routes.

const PASSWORD = "Plenty-Long-Secret-7";
const NEW_PASSWORD = "Quiet-Harbour-Gate-52";
let dataDir: string;
let app: FastifyInstance;
let ctx: ServerContext;
const tokens: Record<string, string> = {};
let made = 0;

async function send(method: "POST" | "PATCH" | "DELETE", url: string, viewer: string, payload?: object): Promise<number> {
  const response = await app.inject({ method, url, headers: { authorization: `Bearer ${tokens[viewer]}` }, ...(payload ? { payload } : {}) });
  return response.statusCode;
}

/** A fresh account per attempt, so no attempt sees what an earlier one did. */
async function person(role: (typeof TEAM_ROLES)[number]): Promise<string> {
  made += 1;
  const row = await createAccount(ctx, { email: `person-${made}@example.test`, name: `Person ${made}`, role, password: PASSWORD, mustChangePassword: false });
  return row.id;
}

beforeAll(async () => {
  dataDir = mkdtempSync(join(tmpdir(), "orvane-team-access-"));
  ({ app, ctx } = await buildApp({ dataDir }));
  for (const role of TEAM_ROLES) {
    const row = await createAccount(ctx, { email: `${role}@example.test`, name: role, role, password: PASSWORD, mustChangePassword: false });
    const login = await app.inject({ method: "POST", url: "/api/auth/login", payload: { email: row.email, password: PASSWORD, deviceName: "Test", platform: "web" } });
    tokens[role] = JSON.parse(login.body).accessToken;
  }
});

afterAll(async () => {
  await app.close();
  rmSync(dataDir, { recursive: true, force: true });
});

describe("the team table, asked of the server", () => {
  it.each(TEAM_ACCESS_CASES)("$viewer $action $target: allowed $allowed", async ({ viewer, target, action, allowed }) => {
    const statuses: number[] = [];
    if (action === "add") {
      made += 1;
      statuses.push(await send("POST", "/api/reps", viewer, { email: `added-${made}@example.test`, name: "New Person", role: target, password: NEW_PASSWORD }));
    } else if (action === "change") {
      statuses.push(await send("PATCH", `/api/reps/${await person(target)}`, viewer, { active: false }));
      statuses.push(await send("POST", `/api/reps/${await person(target)}/password`, viewer, { password: NEW_PASSWORD }));
    } else {
      statuses.push(await send("DELETE", `/api/reps/${await person(target)}`, viewer));
    }
    for (const status of statuses) expect(status < 300).toBe(allowed);
    if (!allowed) for (const status of statuses) expect(status).toBe(403);
  });
});
