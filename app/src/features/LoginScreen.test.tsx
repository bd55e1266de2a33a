// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { SignInOutcome } from "../state/store/index.ts";
import { LOCKOUT_WARNING, LoginScreen, sessionNameFor } from "./LoginScreen.tsx";

afterEach(cleanup);

function renderLogin(overrides: Partial<Parameters<typeof LoginScreen>[0]> = {}) {
  const props = {
    error: null,
    notice: null,
    onSignIn: vi.fn((_email: string, _password: string, _sessionName: string) => new Promise<SignInOutcome>(() => {})),
    onDismissError: vi.fn(),
    onDismissNotice: vi.fn(),
    ...overrides,
  };
  render(<LoginScreen {...props} />);
  return props;
}

describe("LoginScreen", () => {
  it.each([
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)", "Mac desktop"],
    ["Mozilla/5.0 (X11; MACHINE) lowercase mac inside", "Mac desktop"],
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64)", "Windows desktop"],
    ["Mozilla/5.0 (X11; Linux x86_64)", "Windows desktop"],
  ])("names a session from %s as %s", (userAgent, name) => {
    expect(sessionNameFor(userAgent)).toBe(name);
  });

  it("signs in with the typed credentials and shows the busy label while it runs", () => {
    const { onSignIn } = renderLogin();
    const email = screen.getByLabelText("Email");
    expect(document.activeElement).toBe(email);
    fireEvent.change(email, { target: { value: "rep@example.com" } });
    fireEvent.change(screen.getByLabelText("Password"), { target: { value: "Correct-Horse-9" } });
    fireEvent.click(screen.getByRole("button", { name: "Sign in" }));

    expect(onSignIn).toHaveBeenCalledWith("rep@example.com", "Correct-Horse-9", expect.stringMatching(/ desktop$/));
    expect(screen.getByRole("button", { name: "Signing in…" })).toHaveProperty("disabled", true);
  });

  it("shows the failure in a banner that dismisses on click", () => {
    const { onDismissError } = renderLogin({ error: "That email and password do not match." });
    expect(screen.getByRole("alert").textContent).toBe("That email and password do not match.");
    fireEvent.click(screen.getByRole("button", { name: "That email and password do not match." }));
    expect(onDismissError).toHaveBeenCalledOnce();
  });

  async function attempt(email: string) {
    fireEvent.change(screen.getByLabelText("Email"), { target: { value: email } });
    fireEvent.change(screen.getByLabelText("Password"), { target: { value: "Wrong-Guess-1" } });
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Sign in" }));
    });
    expect(screen.getByLabelText("Email")).toHaveProperty("value", email);
    expect(screen.getByLabelText("Password")).toHaveProperty("value", "");
  }

  it("after a failure keeps the address, empties only the password and puts the cursor there", async () => {
    renderLogin({ onSignIn: vi.fn(async () => "failed" as const) });
    await attempt("rep@example.com");
    expect(document.activeElement).toBe(screen.getByLabelText("Password"));
    expect(screen.getByRole("button", { name: "Sign in" })).toHaveProperty("disabled", false);
  });

  it.each<[string, SignInOutcome[], boolean]>([
    ["two refusals", ["refused", "refused"], false],
    ["three refusals", ["refused", "refused", "refused"], true],
    ["three failures that were no refusal", ["failed", "failed", "failed"], false],
    ["three refusals of one address written differently", ["refused", "refused", "refused"], true],
  ])("warns of the lock-out after %s", async (name, outcomes, warned) => {
    const onSignIn = vi.fn<(email: string, password: string, sessionName: string) => Promise<SignInOutcome>>();
    for (const outcome of outcomes) onSignIn.mockResolvedValueOnce(outcome);
    renderLogin({ onSignIn });
    const spellings = name.includes("differently") ? ["rep@example.com", "REP@example.com", "Rep@Example.com"] : [];
    for (const index of outcomes.keys()) await attempt(spellings[index] ?? "rep@example.com");
    expect(screen.queryByText(LOCKOUT_WARNING) !== null).toBe(warned);
  });

  it("counts refusals per address, so another address starts again", async () => {
    renderLogin({ onSignIn: vi.fn(async () => "refused" as const) });
    for (let n = 0; n < 3; n += 1) await attempt("rep@example.com");
    expect(screen.getByText(LOCKOUT_WARNING)).toBeTruthy();
    fireEvent.change(screen.getByLabelText("Email"), { target: { value: "other@example.com" } });
    expect(screen.queryByText(LOCKOUT_WARNING)).toBeNull();
  });
});
