// @vitest-environment jsdom
import type { UserRole } from "@orvane/shared";
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { startingPlace } from "../library/place.ts";
import { LibraryShell } from "../library/LibraryShell.tsx";
import { studioApi } from "../../api/studio.ts";
import { board } from "./testing/board.ts";
import { studioStore } from "./testing/studioStore.tsx";

beforeEach(() => {
  vi.spyOn(studioApi, "board").mockResolvedValue(board());
  vi.spyOn(studioApi, "items").mockResolvedValue({ total: 0, items: [] });
  vi.spyOn(studioApi, "users").mockResolvedValue({ users: [] });
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

/** The library shell, started on `selection` as if the account had reached it directly. */
function Shell({ selection }: { selection: string }) {
  return <LibraryShell place={useState({ ...startingPlace(), selection })} />;
}

function showShell(role: UserRole | null, selection = "all") {
  const fake = studioStore(role);
  render(fake.wrap(<Shell selection={selection} />));
  return fake;
}

const rail = () => screen.getByRole("navigation", { name: "Library" });
const LOCK = "The studio is not part of your account";

describe("the studio in the library shell", () => {
  it.each(["super_admin", "admin"] as const)("offers the studio to %s and opens each section", async (role) => {
    showShell(role);
    expect(within(rail()).getByRole("heading", { name: "Studio" })).toBeTruthy();
    fireEvent.click(within(rail()).getByRole("button", { name: "Needs attention" }));
    expect(await screen.findByRole("heading", { name: "Needs attention", level: 1 })).toBeTruthy();
    fireEvent.click(within(rail()).getByRole("button", { name: "Catalogue" }));
    expect(await screen.findByRole("heading", { name: "Catalogue", level: 1 })).toBeTruthy();
    fireEvent.click(within(rail()).getByRole("button", { name: "Team" }));
    expect(await screen.findByRole("heading", { name: "Team", level: 1 })).toBeTruthy();
    expect(within(rail()).getByRole("button", { name: "Team" }).getAttribute("aria-current")).toBe("page");
  });

  it.each([
    { role: "rep" as const, section: "studio:attention" },
    { role: "operator" as const, section: "studio:library" },
    { role: "operator" as const, section: "studio:team" },
    { role: null, section: "studio:attention" },
  ])("keeps $role out of $section, with no studio in the rail", ({ role, section }) => {
    showShell(role, section);
    expect(within(rail()).queryByRole("heading", { name: "Studio" })).toBeNull();
    expect(within(rail()).queryByRole("button", { name: "Needs attention" })).toBeNull();
    expect(screen.getByRole("heading", { name: LOCK })).toBeTruthy();
    expect(
      screen.getByText("This is where the catalogue is edited and access is granted. Your account browses the portfolio and presents it."),
    ).toBeTruthy();
    expect(studioApi.board).not.toHaveBeenCalled();
    expect(studioApi.items).not.toHaveBeenCalled();
    expect(studioApi.users).not.toHaveBeenCalled();
  });

  it("opens a board row in the editor, which says where it goes back to and returns to a reloaded board", async () => {
    vi.mocked(studioApi.board).mockResolvedValue(
      board({ unplayable: [{ id: "tour", title: "Harbour tour", kind: "video", reason: "no-upload", filename: null }] }),
    );
    vi.spyOn(studioApi, "item").mockRejectedValue(new Error("That item is no longer in the catalogue."));
    showShell("admin", "studio:attention");
    fireEvent.click(await screen.findByRole("button", { name: "Harbour tour" }));
    expect(await screen.findByText("That item is no longer in the catalogue.")).toBeTruthy();
    expect(screen.getByRole("heading", { name: "Needs attention", level: 1, hidden: true })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Back to needs attention" }));
    expect(await screen.findByRole("heading", { name: "Needs attention", level: 1 })).toBeTruthy();
    expect(studioApi.board).toHaveBeenCalledTimes(2);
  });
});
