import { useEffect, useState } from "react";
import { openPdf, type PdfDocument } from "../../lib/deck/pdf.ts";

export interface DeckDocument {
  document: PdfDocument | null;
  /** A failure to open, as a sentence; null while opening or once open. */
  error: string | null;
}

function messageOf(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}

/** Opens the deck at an address for as long as the caller shows it, and frees it afterwards. */
export function useDeckDocument(url: string): DeckDocument {
  const [opened, setOpened] = useState<DeckDocument & { url: string }>({ url, document: null, error: null });

  useEffect(() => {
    let wanted = true;
    let held: PdfDocument | null = null;
    openPdf(url)
      .then((document) => {
        if (!wanted) {
          void document.destroy();
          return;
        }
        held = document;
        setOpened({ url, document, error: null });
      })
      .catch((failure: unknown) => {
        if (wanted) setOpened({ url, document: null, error: messageOf(failure, "Could not open this deck") });
      });
    return () => {
      wanted = false;
      if (held) void held.destroy();
    };
  }, [url]);

  // Nothing of an earlier address is handed out while the new one opens.
  return opened.url === url ? opened : { document: null, error: null };
}
