import { describe, expect, it, vi } from "vitest";
import type { PublishedBuild, UpdateCheck } from "../platform/types.ts";
import { UPDATE_RECHECK_MS, UPDATE_RETRY_MS, UpdateChecker, isNewerVersion, shouldRecheck, updateVerdict } from "./update.ts";

const build = (version: string): PublishedBuild => ({
  version,
  notes: null,
  url: `http://127.0.0.1/downloads/orvane-presenter-${version}.exe`,
  sha256: "a".repeat(64),
  bytes: 1000,
});
const answer = (version: string | null): UpdateCheck => ({
  running: "0.1.28",
  build: version === null ? null : build(version),
  unavailable: version === null ? "http://127.0.0.1/downloads/latest-windows.json: the site answered 404 Not Found" : null,
  channel: "self",
});

describe("update verdict", () => {
  it.each([
    ["0.1.29", "0.1.28", true],
    ["0.2.0", "0.1.99", true],
    ["0.1.28", "0.1.28", false],
    ["0.1.27", "0.1.28", false],
    ["0.1.10", "0.1.9", true],
  ])("%s over running %s is newer: %s", (published, running, newer) => {
    expect(isNewerVersion(published, running)).toBe(newer);
  });

  it.each([
    [null, { kind: "silent", because: "unreachable" }],
    ["0.1.28", { kind: "silent", because: "up-to-date" }],
    ["0.1.20", { kind: "silent", because: "up-to-date" }],
    ["0.1.29", { kind: "available", build: build("0.1.29") }],
  ])("a site offering %s", (version, verdict) => {
    expect(updateVerdict(answer(version))).toEqual(verdict);
  });
});

describe("when to ask again", () => {
  it.each([
    [null, 0, true],
    [{ atMs: 0, reached: false }, UPDATE_RETRY_MS - 1, false],
    [{ atMs: 0, reached: false }, UPDATE_RETRY_MS, true],
    [{ atMs: 0, reached: true }, UPDATE_RETRY_MS, false],
    [{ atMs: 0, reached: true }, UPDATE_RECHECK_MS - 1, false],
    [{ atMs: 0, reached: true }, UPDATE_RECHECK_MS, true],
  ])("last check %j, now %d: %s", (last, now, expected) => {
    expect(shouldRecheck(last, now)).toBe(expected);
  });

  function checker(check: () => Promise<UpdateCheck>) {
    let now = 1_000_000;
    const answers: UpdateCheck[] = [];
    const spy = vi.fn(check);
    const subject = new UpdateChecker(spy, (a) => answers.push(a), () => now);
    return { subject, spy, answers, advance: (ms: number) => (now += ms) };
  }

  it("stamps before asking, so a hanging check keeps focus events from asking again", async () => {
    const { subject, spy } = checker(() => new Promise<UpdateCheck>(() => {}));
    void subject.ask();
    void subject.ask();
    expect(spy).toHaveBeenCalledTimes(1);
    expect(subject.lastCheck).toEqual({ atMs: 1_000_000, reached: false });
  });

  it("after a failed check asks again only from two minutes on", async () => {
    const { subject, spy, answers, advance } = checker(() => Promise.reject(new Error("bridge gone")));
    await subject.ask();
    advance(UPDATE_RETRY_MS - 1);
    await subject.ask();
    expect(spy).toHaveBeenCalledTimes(1);
    advance(1);
    await subject.ask();
    expect(spy).toHaveBeenCalledTimes(2);
    expect(answers).toEqual([]);
  });

  it("after reaching the site (even with an older build) waits thirty minutes, keeping the start time", async () => {
    const { subject, spy, answers, advance } = checker(async () => answer("0.1.20"));
    await subject.ask();
    expect(subject.lastCheck).toEqual({ atMs: 1_000_000, reached: true });
    advance(UPDATE_RECHECK_MS - 1);
    await subject.ask();
    expect(spy).toHaveBeenCalledTimes(1);
    advance(1);
    await subject.ask();
    expect(spy).toHaveBeenCalledTimes(2);
    expect(answers).toHaveLength(2);
  });

  it("an unpublished manifest counts as not reached", async () => {
    const { subject, spy, advance } = checker(async () => answer(null));
    await subject.ask();
    advance(UPDATE_RETRY_MS);
    await subject.ask();
    expect(spy).toHaveBeenCalledTimes(2);
  });
});
