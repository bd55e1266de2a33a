import { useEffect, useState } from "react";
import { linkTargets, type DeckLink } from "../../lib/deck/links.ts";
import type { PdfDocument } from "../../lib/deck/pdf.ts";

/** The clickable areas of one page, read when the page is shown; a page whose links cannot be read simply has none. */
export function usePageLinks(deck: PdfDocument | null, pageNumber: number): DeckLink[] {
  const [read, setRead] = useState<{ deck: PdfDocument | null; page: number; links: DeckLink[] }>({ deck: null, page: 0, links: [] });

  useEffect(() => {
    if (!deck) return;
    let wanted = true;
    deck
      .page(pageNumber)
      .then(async (page) => linkTargets(await page.annotations(), page.viewport(1)))
      .then((links) => {
        if (wanted) setRead({ deck, page: pageNumber, links });
      })
      .catch(() => undefined);
    return () => {
      wanted = false;
    };
  }, [deck, pageNumber]);

  return read.deck === deck && read.page === pageNumber ? read.links : [];
}
