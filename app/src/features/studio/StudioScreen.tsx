import { isStudioRole } from "@orvane/shared";
import { useCallback, useState } from "react";
import { useAppSelector } from "../../state/store/react.ts";
import { TeamPanel } from "../team/TeamPanel.tsx";
import { AttentionBoard } from "./board/AttentionBoard.tsx";
import { CataloguePanel } from "./catalogue/CataloguePanel.tsx";
import { ItemEditor } from "./editor/ItemEditor.tsx";

export const STUDIO_SECTIONS = ["studio:attention", "studio:library", "studio:team"] as const;

export function isStudioSection(selection: string): boolean {
  return (STUDIO_SECTIONS as readonly string[]).includes(selection);
}

/**
 * A studio section. It is also the second lock on the studio: whatever the rail offered, an
 * account outside the studio sees only why it cannot be here.
 */
export function StudioScreen({ section }: { section: string }) {
  const role = useAppSelector((state) => state.user?.role ?? null);
  const [openItemId, setOpenItemId] = useState<string | null>(null);
  const [returns, setReturns] = useState(0);
  const closeItem = useCallback(() => {
    setOpenItemId(null);
    setReturns((count) => count + 1);
  }, []);

  if (role === null || !isStudioRole(role)) {
    return (
      <section className="empty-state">
        <h2>The studio is not part of your account</h2>
        <p className="dim">This is where the catalogue is edited and access is granted. Your account browses the portfolio and presents it.</p>
      </section>
    );
  }

  return (
    <>
      {/* An opened item takes the whole section. */}
      {openItemId !== null && (
        <ItemEditor
          itemId={openItemId}
          onClose={closeItem}
          backLabel={section === "studio:attention" ? "Back to needs attention" : undefined}
        />
      )}
      {/* Kept mounted under the editor, so the chip, the search and the revealed rows survive it. */}
      <div className="studio" hidden={openItemId !== null}>
        {section === "studio:library" ? (
          <CataloguePanel onOpenItem={setOpenItemId} returns={returns} />
        ) : section === "studio:team" ? (
          <TeamPanel />
        ) : (
          <AttentionBoard onOpenItem={setOpenItemId} returns={returns} />
        )}
      </div>
    </>
  );
}
