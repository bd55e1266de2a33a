// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "../../api/client.ts";
import { ChangePasswordDialog } from "./ChangePasswordDialog.tsx";
import { FirstPasswordScreen } from "./FirstPasswordScreen.tsx";
import { repeatReadout } from "./passwordForm.ts";

afterEach(cleanup);

const USER = { name: "Dana Whitfield", email: "dana@example.com", role: "rep" as const };
const GOOD = "Harbour-Lights-42";

function type(label: string, value: string) {
  fireEvent.change(screen.getByLabelText(label), { target: { value } });
}

function marks() {
  return screen.getAllByRole("listitem").map((item) => item.getAttribute("data-met"));
}

function renderFirst(changePassword = vi.fn(async () => 0)) {
  const signOut = vi.fn();
  render(<FirstPasswordScreen user={USER} changePassword={changePassword} signOut={signOut} />);
  return { changePassword, signOut };
}

function renderDialog(changePassword = vi.fn(async () => 0)) {
  const onClose = vi.fn();
  render(<ChangePasswordDialog user={USER} changePassword={changePassword} onClose={onClose} />);
  return { changePassword, onClose };
}

describe("repeatReadout", () => {
  it.each([
    ["Abc", "", "The same characters again."],
    ["Abc", "Abc", "Both fields match."],
    ["Abc", "Abcd", "Not the same yet: 4 characters here, 3 above."],
  ])("new %j, repeat %j → %s", (next, repeat, text) => {
    expect(repeatReadout(next, repeat)).toBe(text);
  });
});

describe("FirstPasswordScreen", () => {
  it("greets by name, focuses the first field and starts with five open rules", () => {
    renderFirst();
    expect(screen.getByText(/^Dana Whitfield, an administrator set the password/)).toBeTruthy();
    expect(document.activeElement).toBe(screen.getByLabelText("The password you just used"));
    expect(marks()).toEqual(["false", "true", "false", "false", "false", "false", "true", "true"]);
  });

  it.each([
    [{ current: "", next: GOOD, repeat: GOOD }, "Enter the password you just signed in with"],
    [{ current: "old", next: "Whitfield-2026!", repeat: "Whitfield-2026!" }, "A password must not be your own name or email address"],
    [{ current: "old", next: GOOD, repeat: `${GOOD}x` }, "The two new passwords do not match — 17 characters in the new one, 18 in the repeat"],
  ])("refuses %j in the form", async (values, sentence) => {
    const { changePassword } = renderFirst();
    type("The password you just used", values.current);
    type("Your new password", values.next);
    type("Your new password again", values.repeat);
    fireEvent.click(screen.getByRole("button", { name: "Save and continue" }));
    expect((await screen.findByRole("alert")).textContent).toBe(sentence);
    expect(changePassword).not.toHaveBeenCalled();
  });

  it("leaves the name rule open while the new password holds the given name", () => {
    renderFirst();
    type("Your new password", "xxDanaxx-123A");
    expect(marks()[6]).toBe("false");
  });

  it("shows a network failure's own sentence and keeps the typed values", async () => {
    renderFirst(vi.fn(async () => Promise.reject(new TypeError("Failed to fetch"))));
    type("The password you just used", "temporary-1");
    type("Your new password", GOOD);
    type("Your new password again", GOOD);
    fireEvent.click(screen.getByRole("button", { name: "Save and continue" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Failed to fetch");
    expect(screen.getByLabelText("Your new password")).toHaveProperty("value", GOOD);
    expect(screen.getByRole("button", { name: "Save and continue" })).toHaveProperty("disabled", false);
  });

  it("saves through the store, busy until the root moves on", async () => {
    const { changePassword } = renderFirst();
    type("The password you just used", "temporary-1");
    type("Your new password", GOOD);
    type("Your new password again", GOOD);
    fireEvent.click(screen.getByRole("button", { name: "Save and continue" }));
    await waitFor(() => expect(changePassword).toHaveBeenCalledWith("temporary-1", GOOD));
    expect(screen.getByRole("button", { name: "Saving…" })).toHaveProperty("disabled", true);
    expect(screen.getByLabelText("Your new password")).toHaveProperty("disabled", true);
  });

  it("signs out as the way to somebody else's account", () => {
    const { signOut } = renderFirst();
    fireEvent.click(screen.getByRole("button", { name: "Sign in as somebody else" }));
    expect(signOut).toHaveBeenCalledOnce();
  });
});

describe("ChangePasswordDialog", () => {
  function fill(repeat = GOOD) {
    type("Current password", "Current-Pass-1");
    type("New password", GOOD);
    type("New password again", repeat);
    fireEvent.click(screen.getByRole("button", { name: "Change password" }));
  }

  it.each([
    ["a refusal from the server", new ApiError(400, "Your current password is not correct."), "Your current password is not correct."],
    ["a network failure", new TypeError("Failed to fetch"), "Could not change your password"],
  ])("shows %s as its sentence", async (_case, failure, sentence) => {
    renderDialog(vi.fn(async () => Promise.reject(failure)));
    fill();
    expect((await screen.findByRole("alert")).textContent).toBe(sentence);
  });

  it("names the person and role, refuses a mismatch in the form, and closes after a change", async () => {
    const { changePassword, onClose } = renderDialog();
    expect(screen.getByText("Dana Whitfield · Rep")).toBeTruthy();
    expect(document.activeElement).toBe(screen.getByLabelText("Current password"));
    fill(`${GOOD}!`);
    expect(screen.getByRole("alert").textContent).toBe(
      "The two new passwords do not match — 17 characters in New password, 18 in New password again",
    );
    type("New password again", GOOD);
    fireEvent.click(screen.getByRole("button", { name: "Change password" }));
    await waitFor(() => expect(onClose).toHaveBeenCalledOnce());
    expect(changePassword).toHaveBeenCalledWith("Current-Pass-1", GOOD);
  });

  it("closes on Escape and on the backdrop, not on a click inside", () => {
    const { onClose } = renderDialog();
    fireEvent.click(screen.getByRole("dialog"));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.click(screen.getByRole("dialog").parentElement!);
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});
