import { isStudioRole, type ManifestItem } from "@orvane/shared";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { GridPosition } from "../../components/VirtualGrid.tsx";
import { Icon } from "../../components/Icon.tsx";
import { prepareSearchIndex } from "../../lib/search.ts";
import { Snackbar } from "../../components/Snackbar.tsx";
import { browseChips, type BrowseChip } from "../../state/selectors/facets.ts";
import { activeFilterChips, emptyFilters, sameRows, selectRow, selectRows, viewFilters, type LibraryFilters, type LibraryRow, type LibraryView } from "../../state/selectors/library.ts";
import { relatedItems } from "../../state/selectors/related.ts";
import { sameFields, useAppSelector, usePresenterStore } from "../../state/store/react.ts";
import { ChipRow } from "../filters/ChipRow.tsx";
import { FilterPanel } from "../filters/FilterPanel.tsx";
import { GuidedPanel } from "../guided/GuidedPanel.tsx";
import { ChangePasswordDialog } from "../password/ChangePasswordDialog.tsx";
import { RunOfShowPanel } from "../runofshow/RunOfShowPanel.tsx";
import { StudioScreen, isStudioSection } from "../studio/StudioScreen.tsx";
import { WatchScreen } from "../watch/WatchScreen.tsx";
import { AppBar } from "./AppBar.tsx";
import type { LibraryPlaceState } from "./libraryPlace.ts";
import { emptyStateFor } from "./emptyState.ts";
import { HomeScreen } from "./HomeScreen.tsx";
import { NavRail, type RailEntry, type RailGroup } from "./NavRail.tsx";

type GridView = Exclude<LibraryView, "plan">;

const BROWSE: readonly { id: GridView; label: string; icon: "home" | "play" | "image" | "deck" }[] = [
  { id: "all", label: "All work", icon: "home" },
  { id: "video", label: "Video", icon: "play" },
  { id: "image", label: "Images", icon: "image" },
  { id: "deck", label: "Decks", icon: "deck" },
];

const STUDIO: readonly RailEntry[] = [
  { id: "studio:attention", label: "Needs attention", icon: "alert" },
  { id: "studio:library", label: "Catalogue", icon: "list" },
  { id: "studio:team", label: "Team", icon: "user" },
];

function isGridView(selection: string): selection is GridView {
  return BROWSE.some((entry) => entry.id === selection);
}

function kindCount(items: readonly ManifestItem[], view: GridView): number {
  return view === "all" ? items.length : items.filter((item) => item.kind === view).length;
}

/** The rail offers only the destinations that exist; the studio only to the roles that run it. */
function railGroups(items: readonly ManifestItem[], plannedCount: number, studioShown: boolean): RailGroup[] {
  const groups: RailGroup[] = [
    {
      title: "Browse",
      entries: BROWSE.map((entry) => ({ ...entry, count: kindCount(items, entry.id) })),
    },
    {
      title: "Plan",
      entries: [{ id: "plan", label: "Run of show", icon: "list", count: plannedCount }],
    },
  ];
  if (studioShown) groups.push({ title: "Studio", entries: [...STUDIO] });
  return groups;
}

const NO_ITEMS: readonly ManifestItem[] = [];

/** Items folded for the search per task: about a frame's worth of work at a large company's library. */
const INDEX_SLICE = 1_000;

/**
 * Folds the catalogue's text for the search while the rep looks at the grid, a slice per task so
 * that no frame waits on it: the first keystroke then pays for matching only.
 */
function usePreparedSearch(items: readonly ManifestItem[]) {
  useEffect(() => {
    const slice = () => {
      if (!prepareSearchIndex(items, INDEX_SLICE)) timer = setTimeout(slice, 0);
    };
    let timer = setTimeout(slice, 0);
    return () => clearTimeout(timer);
  }, [items]);
}

const sameRow = (a: LibraryRow | null, b: LibraryRow | null): boolean =>
  a === b || (a !== null && b !== null && sameRows([a], [b]));

const sameChips = (a: readonly BrowseChip[], b: readonly BrowseChip[]): boolean =>
  a.length === b.length &&
  a.every((chip, index) => {
    const other = b[index];
    // `next` holds the query too: a chip kept from a keystroke ago would pick the old query back.
    return (
      other !== undefined &&
      chip.id === other.id &&
      chip.count === other.count &&
      chip.active === other.active &&
      sameFields(chip.next, other.next)
    );
  });

/**
 * The frame of everything a signed-in person does when not presenting. Where the rep was (rail
 * entry, rail width, filters) is held by the caller, so it outlives a presentation.
 */
export function LibraryShell({ place: [place, setPlace] }: { place: LibraryPlaceState }) {
  const store = usePresenterStore();
  const user = useAppSelector((state) => state.user);
  const error = useAppSelector((state) => state.error);
  const notice = useAppSelector((state) => state.notice);
  const items = useAppSelector((state) => state.manifest?.items ?? NO_ITEMS);
  const plannedCount = useAppSelector((state) => state.planned.length);
  usePreparedSearch(items);
  const { selection, railOpen, filters } = place;
  const setSelection = (next: string) => setPlace((current) => ({ ...current, selection: next }));
  const setRailOpen = (change: (open: boolean) => boolean) =>
    setPlace((current) => ({ ...current, railOpen: change(current.railOpen) }));
  const setFilters = (change: LibraryFilters | ((current: LibraryFilters) => LibraryFilters)) =>
    setPlace((current) => ({ ...current, filters: typeof change === "function" ? change(current.filters) : change }));
  const [panelOpen, setPanelOpen] = useState(false);
  const [accountOpen, setAccountOpen] = useState(false);
  const closeAccount = useCallback(() => setAccountOpen(false), []);
  const main = useRef<HTMLElement>(null);

  // Arriving from sign-in or from a presentation, the control that held the focus went with its
  // screen: the keyboard starts again at the main area rather than at the top of the document.
  useEffect(() => {
    if (document.activeElement === document.body) main.current?.focus({ preventScroll: true });
  }, []);

  const view = isGridView(selection) ? selection : null;
  // This one test decides which application somebody is using.
  const studioShown = user !== null && isStudioRole(user.role);
  // A download's progress changes no row, so the grid is not drawn again for it.
  const rows = useAppSelector((state) => (view ? selectRows(state, viewFilters(view, filters)) : []), sameRows);
  // Looked up in the whole catalogue: narrowing the filters must not pull an opened item away.
  const selected = useAppSelector((state) => selectRow(state, state.selectedItemId), sameRow);
  const related = useAppSelector(
    (state) => (state.selectedItemId === null ? [] : relatedItems(state, state.selectedItemId)),
    sameRows,
  );
  const chips = useAppSelector((state) => (view ? browseChips(state, view, filters) : []), sameChips);
  const filterLabels = activeFilterChips(filters).map((chip) => chip.label);
  const groups = useMemo(() => railGroups(items, plannedCount, studioShown), [items, plannedCount, studioShown]);
  const openItem = useCallback((itemId: string) => store.selectItem(itemId), [store]);
  const keepGrid = useCallback((grid: GridPosition) => setPlace((current) => ({ ...current, grid })), [setPlace]);
  const gridContext = `${view ?? ""}\n${JSON.stringify(filters)}`;
  const gridMemory = useMemo(
    () => ({ context: gridContext, restore: place.grid, keep: keepGrid }),
    [gridContext, place.grid, keepGrid],
  );
  const viewLabel = BROWSE.find((entry) => entry.id === view)?.label ?? "this view";

  function choose(id: string) {
    store.selectItem(null);
    setPanelOpen(false);
    setSelection(id);
  }

  function pickChip(chip: BrowseChip) {
    setFilters(chip.next);
    setPanelOpen(false);
  }

  return (
    <div className={railOpen ? "library" : "library library--folded"}>
      <AppBar
        railOpen={railOpen}
        onToggleRail={() => setRailOpen((open) => !open)}
        query={filters.q}
        onQueryChange={(q) => setFilters((current) => ({ ...current, q }))}
        user={user}
        onOpenAccount={() => setAccountOpen(true)}
        onSignOut={() => void store.signOut()}
      />
      <NavRail groups={groups} selection={selection} open={railOpen} onChoose={choose} />
      <main ref={main} className="library__main" tabIndex={-1}>
        {/* Drawn for any account that reaches a section: the screen itself locks out the others. */}
        {isStudioSection(selection) && <StudioScreen key={selection} section={selection} />}
        {selection === "plan" && (
          <>
            <RunOfShowPanel />
            <GuidedPanel
              context={place.buyerContext}
              onContextChange={(buyerContext) => setPlace((current) => ({ ...current, buyerContext }))}
            />
          </>
        )}
        {view && selected && (
          <WatchScreen
            row={selected}
            related={related}
            onBack={() => store.selectItem(null)}
            onOpen={(itemId) => store.selectItem(itemId)}
          />
        )}
        {view && !selected && (
          <>
            <ChipRow chips={chips} onPick={pickChip}>
              {rows.length > 0 && (
                <button
                  type="button"
                  className="chip"
                  title="Add everything shown to your run of show"
                  onClick={() => void store.addManyToPlan(rows.map((row) => row.item.itemId))}
                >
                  {/* The bundled face has no full-width plus, so the sign is our own icon. */}
                  <Icon name="plus" size={16} />
                  Add {rows.length}
                </button>
              )}
              <button
                type="button"
                className={panelOpen ? "chip chip--inverted" : "chip"}
                title="Service line, region, who is in the room"
                aria-expanded={panelOpen}
                onClick={() => setPanelOpen((open) => !open)}
              >
                <Icon name="filter" size={16} />
                More
              </button>
            </ChipRow>
            {panelOpen && (
              <FilterPanel
                filters={filters}
                view={view}
                onChange={(change) => setFilters((current) => ({ ...current, ...change }))}
                onClose={() => setPanelOpen(false)}
              />
            )}
            <HomeScreen
              rows={rows}
              empty={emptyStateFor(items.length, filterLabels, viewLabel)}
              onSelect={openItem}
              memory={gridMemory}
              onClearFilters={() => {
                setFilters(emptyFilters());
                setPanelOpen(false);
              }}
            />
          </>
        )}
      </main>
      <Snackbar
        error={error}
        notice={notice}
        onDismissError={() => store.dismissError()}
        onDismissNotice={() => store.dismissNotice()}
      />
      {accountOpen && (
        <ChangePasswordDialog
          user={user}
          changePassword={(current, next) => store.changePassword(current, next)}
          onClose={closeAccount}
        />
      )}
    </div>
  );
}
