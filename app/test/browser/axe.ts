import { AxeBuilder } from "@axe-core/playwright";
import type { Page } from "playwright-core";

// The level the app promises on every screen: WCAG 2.2 AA. Minor and moderate findings are
// advice; serious and critical ones lock somebody out.
const WCAG_22_AA = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22aa"];
const BLOCKING = new Set(["serious", "critical"]);

/**
 * The serious and critical WCAG 2.2 AA violations on the page as it stands, one line each
 * ("rule: selector — what to fix"), so a failing expectation says where to look.
 */
export async function blockingViolations(page: Page, screen: string): Promise<string[]> {
  const results = await new AxeBuilder({ page }).withTags(WCAG_22_AA).analyze();
  return results.violations
    .filter((violation) => BLOCKING.has(violation.impact ?? ""))
    .flatMap((violation) =>
      violation.nodes.map((node) => `${screen} · ${violation.id}: ${node.target.join(" ")} — ${node.failureSummary?.split("\n").slice(0, 2).join(" ") ?? violation.help}`),
    );
}
