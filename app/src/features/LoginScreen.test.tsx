// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { LoginScreen, sessionNameFor } from "./LoginScreen.tsx";

afterEach(cleanup);

function renderLogin(overrides: Partial<Parameters<typeof LoginScreen>[0]> = {}) {
  const props = {
    error: null,
    notice: null,
    onSignIn: vi.fn(() => new Promise<void>(() => {})),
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

  it("shows the failure above an empty form and dismisses it on click", () => {
    const { onDismissError } = renderLogin({ error: "That email and password do not match." });
    expect(screen.getByLabelText("Email")).toHaveProperty("value", "");
    expect(screen.getByLabelText("Password")).toHaveProperty("value", "");
    expect(screen.getByRole("alert").textContent).toBe("That email and password do not match.");
    fireEvent.click(screen.getByRole("button", { name: "That email and password do not match." }));
    expect(onDismissError).toHaveBeenCalledOnce();
  });
});
