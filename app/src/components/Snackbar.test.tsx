// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Snackbar } from "./Snackbar.tsx";

afterEach(cleanup);

describe("Snackbar", () => {
  it("draws nothing without a message", () => {
    const { container } = render(<Snackbar error={null} notice={null} onDismissError={() => {}} onDismissNotice={() => {}} />);
    expect(container.innerHTML).toBe("");
  });

  it("stacks the error above the notice, each with its own dismiss control", () => {
    const onDismissError = vi.fn();
    const onDismissNotice = vi.fn();
    render(
      <Snackbar
        error="“Harbour walkthrough” is not on this laptop yet."
        notice="Password changed. This device stays signed in."
        onDismissError={onDismissError}
        onDismissNotice={onDismissNotice}
      />,
    );
    const status = screen.getByRole("status");
    expect(status.getAttribute("aria-live")).toBe("polite");
    expect(status.textContent).toMatch(/^“Harbour walkthrough” is not on this laptop yet\.✕Password changed/);
    const [dismissError, dismissNotice] = screen.getAllByRole("button", { name: "Dismiss" });
    fireEvent.click(dismissNotice!);
    expect(onDismissNotice).toHaveBeenCalledOnce();
    fireEvent.click(dismissError!);
    expect(onDismissError).toHaveBeenCalledOnce();
  });
});
