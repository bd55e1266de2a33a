// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { PasswordInput } from "./PasswordInput.tsx";

afterEach(cleanup);

function Two() {
  const [a, setA] = useState("first");
  const [b, setB] = useState("second");
  return (
    <>
      <PasswordInput id="a" value={a} onChange={setA} autoComplete="current-password" />
      <PasswordInput id="b" value={b} onChange={setB} autoComplete="new-password" />
    </>
  );
}

describe("PasswordInput", () => {
  it("reveals one field without taking the focus from another", () => {
    render(<Two />);
    const first = document.getElementById("a") as HTMLInputElement;
    const second = document.getElementById("b") as HTMLInputElement;
    first.focus();
    const reveal = screen.getAllByRole("button", { name: "Show the password" })[1]!;

    const allowed = fireEvent.mouseDown(reveal);
    fireEvent.click(reveal);

    expect(allowed).toBe(false);
    expect(document.activeElement).toBe(first);
    expect(second.type).toBe("text");
    expect(first.type).toBe("password");
    expect(screen.getByRole("button", { name: "Hide the password" }).getAttribute("aria-pressed")).toBe("true");
  });

  it("starts shown when asked and is disabled with the field", () => {
    render(<PasswordInput id="t" value="Temp-1234-abcd" onChange={() => {}} autoComplete="off" initiallyShown disabled />);
    expect((document.getElementById("t") as HTMLInputElement).type).toBe("text");
    expect(screen.getByRole("button", { name: "Hide the password" })).toHaveProperty("disabled", true);
  });
});
