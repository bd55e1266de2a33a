// @vitest-environment jsdom
import { ROLE_LABELS, zAccountCreated, zAccountRemoved, zPasswordReset, type UserRole } from "@orvane/shared";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { TEAM_ACCESS_CASES, TEAM_ROLES } from "../../../../test-support/team-access.ts";
import { ApiError, type ApiClient } from "../../api/client.ts";
import { fakeStore } from "../testing/fakeStore.ts";
import { initialState, type SessionUser } from "../../state/state.ts";
import { PresenterStoreContext } from "../../state/store/react.ts";
import type { StudioUser } from "../../state/store/team.ts";
import { TeamPanel } from "./TeamPanel.tsx";

afterEach(cleanup);
// jsdom lays nothing out, so it has no scrolling to bring an answer into view with.
Element.prototype.scrollIntoView = () => {};

type Send = (method: string, path: string, body: unknown) => Promise<unknown>;

function account(id: string, role: UserRole, extra: Partial<StudioUser> = {}): StudioUser {
  return {
    id,
    role,
    name: `Target ${role}`,
    email: `${id}@example.com`,
    active: true,
    createdAt: "2026-01-01T00:00:00.000Z",
    lastLoginAt: null,
    mustChangePassword: false,
    ...extra,
  };
}

function viewerOf(role: UserRole): { user: SessionUser; own: StudioUser } {
  const own = account("me", role, { name: "Me Myself" });
  return { own, user: { id: own.id, name: own.name, email: own.email, role, mustChangePassword: false } };
}

/** The panel signed in as `role`, over a list answered by `people` and changes answered by `send`. */
function renderPanel(role: UserRole, people: StudioUser[], send: Send = async () => ({})) {
  const { user, own } = viewerOf(role);
  const getJson = vi.fn(async () => ({ users: [own, ...people] }));
  const sendJson = vi.fn(send);
  const { store, serve } = fakeStore({ ...initialState(), user });
  serve({ getJson, sendJson } as unknown as ApiClient);
  render(
    <PresenterStoreContext.Provider value={store}>
      <TeamPanel />
    </PresenterStoreContext.Provider>,
  );
  return { getJson, sendJson };
}

const row = (name: string) => screen.findByRole("row", { name });
const button = (scope: HTMLElement, name: string) => within(scope).getByRole<HTMLButtonElement>("button", { name });
const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });

describe("what each role is offered, by the table the server is also held to", () => {
  const everyRole = TEAM_ROLES.map((role) => account(`target-${role}`, role));

  it.each(TEAM_ACCESS_CASES)("$viewer $action $target: offered $allowed", async ({ viewer, target, action, allowed }) => {
    renderPanel(viewer, everyRole);
    const targetRow = await row(`Target ${target}`);
    if (action === "add") {
      const options = within(screen.getByLabelText<HTMLSelectElement>("Role")).queryAllByRole("option").map((option) => option.textContent);
      expect(options.includes(ROLE_LABELS[target])).toBe(allowed);
    } else if (action === "change") {
      expect(button(targetRow, "Reset password").disabled).toBe(!allowed);
      expect(button(targetRow, "Disable").disabled).toBe(!allowed);
    } else {
      expect(button(targetRow, "Remove").disabled).toBe(!allowed);
    }
  });

  it("disables every action on one's own row and says why", async () => {
    renderPanel("super_admin", everyRole);
    const own = await row("Me Myself");
    for (const name of ["Reset password", "Disable"]) {
      expect(button(own, name)).toMatchObject({ disabled: true, title: "This is your own account — use the menu beside your name" });
    }
    expect(button(own, "Remove")).toMatchObject({ disabled: true, title: "This is your own account" });
  });

  it("badges a disabled account and one still on its set password, and offers Enable", async () => {
    renderPanel("admin", [account("r", "rep", { name: "Riley", active: false, mustChangePassword: true })]);
    const riley = await row("Riley");
    expect(riley.className).toContain("disabled");
    expect(within(riley).getByText("disabled")).toBeTruthy();
    expect(within(riley).getByText("has not chosen a password").title).toMatch(/^This account is still on the password/);
    expect(button(riley, "Enable").title).toBe("Enable Riley");
  });
});

describe("adding somebody", () => {
  function fill(name: string, email: string, password: string) {
    type("Name", name);
    type("Email", email);
    type("Temporary password", password);
  }

  it("refuses a name of 121 characters before anything is sent", async () => {
    const { sendJson } = renderPanel("admin", []);
    await row("Me Myself");
    fill("x".repeat(121), "jordan@example.com", "Quiet-Harbour-Gate-52");
    fireEvent.click(screen.getByRole("button", { name: "Add" }));
    expect(await screen.findByText("That name is too long")).toBeTruthy();
    expect(sendJson).not.toHaveBeenCalled();
  });

  it("puts the server's field refusal under its field and keeps the form", async () => {
    renderPanel("admin", [], async () => {
      throw new ApiError(400, "Request body failed validation", [{ path: "email", message: "That address is taken" }]);
    });
    await row("Me Myself");
    fill("Jordan Lee", "jordan@example.com", "Quiet-Harbour-Gate-52");
    fireEvent.click(screen.getByRole("button", { name: "Add" }));
    expect(await screen.findByText("That address is taken")).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByLabelText<HTMLInputElement>("Name").value).toBe("Jordan Lee");
  });

  it("shows a refusal that names no field in the banner", async () => {
    renderPanel("admin", [], async () => {
      throw new ApiError(409, "Somebody with that email address is already in the workspace.");
    });
    await row("Me Myself");
    fill("Jordan Lee", "jordan@example.com", "Quiet-Harbour-Gate-52");
    fireEvent.click(screen.getByRole("button", { name: "Add" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Somebody with that email address is already in the workspace.");
  });

  it("sends the trimmed name and address, empties the form and reloads the people", async () => {
    const { sendJson, getJson } = renderPanel("super_admin", [], async () => ({ id: "new" }));
    await row("Me Myself");
    fill("  Jordan Lee ", " jordan@example.com ", "Quiet-Harbour-Gate-52");
    fireEvent.change(screen.getByLabelText("Role"), { target: { value: "operator" } });
    fireEvent.click(screen.getByRole("button", { name: "Add" }));
    expect((await screen.findByRole("status")).textContent).toMatch(/^Added, and the account was created\./);
    expect(sendJson).toHaveBeenCalledWith(
      "POST",
      "/api/reps",
      { name: "Jordan Lee", email: "jordan@example.com", password: "Quiet-Harbour-Gate-52", role: "operator" },
      zAccountCreated,
      "Could not add that person",
    );
    expect(screen.getByLabelText<HTMLInputElement>("Name").value).toBe("");
    expect(screen.getByLabelText<HTMLSelectElement>("Role").value).toBe("rep");
    await waitFor(() => expect(getJson).toHaveBeenCalledTimes(2));
  });
});

describe("removing somebody", () => {
  it("arms only on the typed address, in any case and with spaces, and says no laptop was signed in", async () => {
    const jordan = account("jordan", "rep", { name: "Jordan Lee", email: "jordan@example.com" });
    const { sendJson } = renderPanel("admin", [jordan], async () => ({ id: "jordan", name: "Jordan Lee", email: jordan.email, devicesRemoved: 0 }));
    fireEvent.click(button(await row("Jordan Lee"), "Remove"));
    const confirm = screen.getByLabelText("Type the email address to confirm removing this account");
    const removeForEver = screen.getByRole<HTMLButtonElement>("button", { name: "Remove for ever" });
    fireEvent.change(confirm, { target: { value: "jordan@example.co" } });
    expect(removeForEver.disabled).toBe(true);
    fireEvent.change(confirm, { target: { value: "JORDAN@EXAMPLE.COM " } });
    expect(removeForEver.disabled).toBe(false);
    fireEvent.click(removeForEver);
    expect((await screen.findByRole("status")).textContent).toContain(" No laptop was signed in.");
    expect(sendJson).toHaveBeenCalledWith("DELETE", "/api/reps/jordan", undefined, zAccountRemoved, "Could not remove that account");
    expect(screen.queryByLabelText("Type the email address to confirm removing this account")).toBeNull();
  });

  it("keeps the list and shows the message when the server refuses", async () => {
    renderPanel("super_admin", [account("last", "super_admin", { name: "Last Owner" })], async () => {
      throw new ApiError(409, "The workspace needs a super admin, so the last one cannot be removed.");
    });
    fireEvent.click(button(await row("Last Owner"), "Remove"));
    fireEvent.change(screen.getByLabelText("Type the email address to confirm removing this account"), { target: { value: "last@example.com" } });
    fireEvent.click(screen.getByRole("button", { name: "Remove for ever" }));
    expect((await screen.findByRole("alert")).textContent).toBe("The workspace needs a super admin, so the last one cannot be removed.");
    expect(screen.getByRole("row", { name: "Last Owner" })).toBeTruthy();
  });
});

describe("resetting a password", () => {
  async function openReset(send: Send) {
    const dana = account("dana", "rep", { name: "Dana Whitfield", email: "dana@example.com" });
    const rendered = renderPanel("admin", [dana], send);
    fireEvent.click(button(await row("Dana Whitfield"), "Reset password"));
    const dialog = screen.getByRole("dialog");
    return { ...rendered, dialog, field: within(dialog).getByLabelText<HTMLInputElement>("New password") };
  }

  it("opens on a generated password shown in clear and selected, and Another replaces it", async () => {
    const { dialog, field } = await openReset(async () => ({}));
    expect(within(dialog).getByText("dana@example.com · Rep")).toBeTruthy();
    expect(field.value).toMatch(/^[^-]{5}-[^-]{5}-[^-]{5}$/);
    expect(field.type).toBe("text");
    expect(document.activeElement).toBe(field);
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, 17]);
    const first = field.value;
    fireEvent.click(within(dialog).getByRole("button", { name: "Another" }));
    expect(field.value).not.toBe(first);
  });

  it("says the policy's refusal on Enter and sends nothing", async () => {
    const { dialog, field, sendJson } = await openReset(async () => ({}));
    fireEvent.change(field, { target: { value: "Whitfield-2026!" } });
    expect(within(dialog).getByRole<HTMLButtonElement>("button", { name: "Set password" }).disabled).toBe(true);
    fireEvent.keyDown(field, { key: "Enter" });
    expect(within(dialog).getByRole("alert").textContent).toBe("A password must not be your own name or email address");
    expect(sendJson).not.toHaveBeenCalled();
  });

  it("sets the password, closes, tells how many devices were signed out and reloads the people", async () => {
    const { dialog, field, sendJson, getJson } = await openReset(async () => ({ id: "dana", devicesSignedOut: 2 }));
    const password = field.value;
    fireEvent.click(within(dialog).getByRole("button", { name: "Set password" }));
    expect((await screen.findByRole("status")).textContent).toBe(
      "New password set for Dana Whitfield. 2 devices signed out — they sign in again with the password you give them. The app will ask them to choose their own password before anything else works.",
    );
    expect(sendJson).toHaveBeenCalledWith("POST", "/api/reps/dana/password", { password }, zPasswordReset, "Could not reset that password");
    expect(screen.queryByRole("dialog")).toBeNull();
    await waitFor(() => expect(getJson).toHaveBeenCalledTimes(2));
  });

  it("keeps the dialog open with the server's sentence, or a plain one for a failure that is not the server's", async () => {
    const failures = [new ApiError(403, "Only somebody ranked above a rep can change that account."), new TypeError("Failed to fetch")];
    const { dialog } = await openReset(async () => {
      throw failures.shift();
    });
    const set = within(dialog).getByRole("button", { name: "Set password" });
    fireEvent.click(set);
    expect((await within(dialog).findByRole("alert")).textContent).toBe("Only somebody ranked above a rep can change that account.");
    await waitFor(() => expect(set).toHaveProperty("disabled", false));
    fireEvent.click(set);
    await waitFor(() => expect(within(dialog).getByRole("alert").textContent).toBe("Could not reset that password"));
  });

  it("closes on Escape", async () => {
    await openReset(async () => ({}));
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

it("shows the load failure in place of the panel", async () => {
  const { store, serve } = fakeStore({ ...initialState(), user: viewerOf("admin").user });
  serve({ getJson: async () => Promise.reject(new ApiError(403, "Your account cannot manage the team.")) } as unknown as ApiClient);
  render(
    <PresenterStoreContext.Provider value={store}>
      <TeamPanel />
    </PresenterStoreContext.Provider>,
  );
  expect(screen.getByText("Loading the team…")).toBeTruthy();
  expect((await screen.findByRole("alert")).textContent).toBe("Your account cannot manage the team.");
});
