import "../../src/styles/index.css";
import { createRoot } from "react-dom/client";
import { DeckViewer } from "../../src/features/deck/DeckViewer.tsx";
import { renderDeckCover } from "../../src/lib/deck/cover.ts";

// The deck viewer alone in a box the size of the window, recording what it reports.

export type DeckEvent = ["loaded", number] | ["page", number] | ["link", string] | ["error", string | null];

/** What the test drives and reads back through `window.deckPage`. */
export interface DeckPage {
  events: DeckEvent[];
  /** Mounts the viewer on the deck at `address`, asking for `page`. */
  showDeck(address: string, page: number): void;
  /** Asks the mounted viewer for a page, as its owner would from outside. */
  requestPage(page: number): void;
  renderDeckCover(address: string): Promise<string>;
  /** An object address for a PDF handed over as base64. */
  pdfAddress(base64: string): string;
}

const container = document.getElementById("root")!;
Object.assign(container.style, { position: "fixed", inset: "0" });
const root = createRoot(container);
let url = "";
const page: DeckPage = {
  events: [],
  showDeck(address, at) {
    url = address;
    page.requestPage(at);
  },
  requestPage(at) {
    root.render(
      <DeckViewer
        url={url}
        page={at}
        onLoaded={(count) => page.events.push(["loaded", count])}
        onPageChange={(turned) => page.events.push(["page", turned])}
        onLink={(address) => page.events.push(["link", address])}
        onError={(message) => page.events.push(["error", message])}
      />,
    );
  },
  renderDeckCover,
  pdfAddress: (base64) =>
    URL.createObjectURL(new Blob([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], { type: "application/pdf" })),
};
Object.assign(window, { deckPage: page });
