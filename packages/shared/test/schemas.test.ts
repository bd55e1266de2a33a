import { describe, expect, it } from "vitest";
import type { z } from "zod";
import {
  validateBody,
  validationFailureBody,
  zBulkTagRequest,
  zBuyerContext,
  zChangePasswordRequest,
  zCommitArtifactRequest,
  zCreateItemRequest,
  zFacetValue,
  zInviteRepRequest,
  zItemFacets,
  zItemSignals,
  zLoginRequest,
  zPresentationEventRequest,
  zPresignUploadRequest,
  zRunOfShowRequest,
} from "../src/index.ts";

const accepts = (schema: z.ZodType, value: unknown) => validateBody(schema, value).ok;

function refusals(schema: z.ZodType, value: unknown) {
  const result = validateBody(schema, value);
  return result.ok ? [] : result.refusals;
}

const event = {
  itemId: "item-1",
  startedAt: "2026-03-01T09:30:00.000Z",
  endedAt: "2026-03-01T09:31:00.000Z",
  dwellMs: 60_000,
};

const presign = {
  itemId: "i",
  versionId: "v",
  role: "source",
  filename: "tour.mp4",
  mime: "video/mp4",
  sizeBytes: 10,
  checksumSha256: "ab".repeat(32),
};

describe("field rules", () => {
  it.each([
    ["web3", true],
    ["gcc-other", true],
    ["Web3", false],
    ["gcc other", false],
    ["-gcc", false],
    ["gcc-", false],
    ["gcc--other", false],
    ["a".repeat(48), true],
    ["a".repeat(49), false],
    ["", false],
  ])("facet value %j accepted: %s", (value, ok) => {
    expect(accepts(zFacetValue, value)).toBe(ok);
    if (!ok) expect(refusals(zFacetValue, value)[0]?.message).toBe("A facet value is lowercase words joined by dashes");
  });

  it.each([
    [{ crowdPleaser: 0 }, false],
    [{ crowdPleaser: 6 }, false],
    [{ crowdPleaser: 2.5 }, false],
    [{ crowdPleaser: null }, true],
    [{ crowdPleaser: 5, showWhen: "x".repeat(280) }, true],
    [{ avoidWhen: "x".repeat(281) }, false],
    [{ audienceFit: ["c-suite", "board"] }, false],
  ])("signals %j accepted: %s", (value, ok) => expect(accepts(zItemSignals, value)).toBe(ok));

  it.each([
    [1999, false],
    [2000, true],
    [2100, true],
    [2101, false],
    [Number.POSITIVE_INFINITY, false],
  ])("year %d accepted: %s", (year, ok) => expect(accepts(zItemFacets, { years: [year] })).toBe(ok));

  it("empty facets, signals and buyer context take their defaults", () => {
    expect(zItemFacets.parse({})).toEqual({
      sectors: [],
      serviceLines: [],
      regions: [],
      deliveryTypes: [],
      projectScales: [],
      clientTypes: [],
      years: [],
    });
    expect(zItemSignals.parse({}).crowdPleaser).toBeNull();
    expect(zBuyerContext.parse({})).toEqual({
      sector: null,
      serviceLine: null,
      audience: null,
      projectStage: null,
      region: null,
      budgetBand: null,
      objections: [],
      meetingMinutes: 30,
    });
  });

  it.each([4, 481, 30.5, Number.NaN])("a meeting of %d minutes is refused", (meetingMinutes) => {
    expect(refusals(zBuyerContext, { meetingMinutes }).map((r) => r.path)).toEqual(["meetingMinutes"]);
  });

  it("accepts workspace-added facet values in a buyer context", () => {
    expect(accepts(zBuyerContext, { sector: "space-tourism", region: "latam" })).toBe(true);
  });
});

describe("request bodies", () => {
  it("drops keys the schema does not name and fills defaults", () => {
    expect(zCreateItemRequest.parse({ title: "Tour", kind: "video", secret: 1 })).toEqual({
      title: "Tour",
      kind: "video",
      summary: null,
      clientName: null,
    });
  });

  it("reports every failed field with its dotted path", () => {
    const paths = refusals(zCreateItemRequest, {
      title: "",
      kind: "movie",
      tags: { facets: { sectors: ["Bad Value"] }, signals: {} },
    }).map((r) => r.path);
    expect(paths).toEqual(["title", "kind", "tags.facets.sectors.0"]);
  });

  it.each([
    [{ ...presign, checksumSha256: "AB".repeat(32) }, true],
    [{ ...presign, checksumSha256: "a".repeat(63) }, false],
    [{ ...presign, checksumSha256: "g".repeat(64) }, false],
    [{ ...presign, sizeBytes: 0 }, false],
  ])("presign %#", (body, ok) => expect(accepts(zPresignUploadRequest, body)).toBe(ok));

  it.each([
    [{ artifactId: "a", durationMs: 0 }, true],
    [{ artifactId: "a", width: 0 }, false],
    [{ artifactId: "a", durationMs: Number.POSITIVE_INFINITY }, false],
    [{ artifactId: "a", pageCount: 1.5 }, false],
  ])("commit %j accepted: %s", (body, ok) => expect(accepts(zCommitArtifactRequest, body)).toBe(ok));

  it("a commit with nothing measured is all nulls", () => {
    expect(zCommitArtifactRequest.parse({ artifactId: "a" })).toEqual({
      artifactId: "a",
      durationMs: null,
      width: null,
      height: null,
      pageCount: null,
    });
  });

  it("login takes an optional app version and a known platform", () => {
    const login = { email: "rep@example.com", password: "x", deviceName: "Laptop", platform: "windows" };
    expect(zLoginRequest.parse(login)).toEqual(login);
    expect(refusals(zLoginRequest, { ...login, platform: "linux", email: "rep" }).map((r) => r.path)).toEqual([
      "email",
      "platform",
    ]);
  });

  it("bulk tags take partial facets without defaults", () => {
    expect(zBulkTagRequest.parse({ itemIds: ["a"], facets: { regions: ["uae"] } })).toEqual({
      itemIds: ["a"],
      facets: { regions: ["uae"] },
      replace: false,
    });
    expect(accepts(zBulkTagRequest, { itemIds: [] })).toBe(false);
  });

  it("a run of show fills slot defaults", () => {
    const body = zRunOfShowRequest.parse({ title: "Pitch", audienceContext: {}, slots: [{ itemId: "a" }] });
    expect(body.targetMinutes).toBe(30);
    expect(body.slots[0]).toEqual({
      itemId: "a",
      versionId: null,
      arc: "support",
      objective: "",
      note: null,
      cueInMs: null,
      cueOutMs: null,
      timeBudgetSeconds: 180,
    });
  });

  it.each([
    [{ events: [] }, false],
    [{ events: Array.from({ length: 200 }, () => event) }, true],
    [{ events: Array.from({ length: 201 }, () => event) }, false],
    [{ events: [{ ...event, repRating: 0 }] }, false],
    [{ events: [{ ...event, repRating: -1 }] }, true],
    [{ events: [{ ...event, dwellMs: -1 }] }, false],
    [{ events: [{ ...event, runOfShowId: "r".repeat(64) }] }, true],
    [{ events: [{ ...event, runOfShowId: "r".repeat(65) }] }, false],
    [{ events: [{ ...event, itemId: "i".repeat(65) }] }, false],
  ])("telemetry %# accepted: %s", (body, ok) => expect(accepts(zPresentationEventRequest, body)).toBe(ok));
});

describe("password fields", () => {
  it("changing a password needs the current one and yields one refusal for the new one", () => {
    expect(refusals(zChangePasswordRequest, { currentPassword: "", newPassword: "short" })).toEqual([
      { path: "currentPassword", message: "Enter your current password" },
      { path: "newPassword", message: "A password must be at least 12 characters" },
    ]);
  });

  const invite = { email: "jane.doe@example.com", name: "Jane Doe", password: "Tidal-Lantern-42" };

  it.each([
    [{}, []],
    [{ password: "Tidal-jane.doe-42" }, [{ path: "password", message: "A password must not be your own name or email address" }]],
    [{ password: "Welcome-2024!x" }, [{ path: "password", message: "That password is one of the first a machine would try. Choose another one." }]],
    [{ email: "nope", name: "" }, [
      { path: "email", message: "That is not a valid email address" },
      { path: "name", message: "A name is required" },
    ]],
    [{ name: "x".repeat(121) }, [{ path: "name", message: "That name is too long" }]],
    [{ email: 5, password: "short" }, [
      { path: "email", message: "That is not a valid email address" },
      { path: "password", message: "A password must be at least 12 characters" },
    ]],
  ])("an invitation changed by %j is refused with %j", (change, expected) => {
    expect(refusals(zInviteRepRequest, { ...invite, ...change })).toEqual(expected);
  });

  it("an invitation defaults to the rep role", () => {
    expect(zInviteRepRequest.parse(invite).role).toBe("rep");
  });
});

describe("refusal body", () => {
  it("wraps the refusals in the server's answer", () => {
    const details = refusals(zChangePasswordRequest, { newPassword: "Tidal-Lantern-42" });
    expect(validationFailureBody(details)).toEqual({
      error: "Request body failed validation",
      details: [{ path: "currentPassword", message: "Enter your current password" }],
    });
  });
});
