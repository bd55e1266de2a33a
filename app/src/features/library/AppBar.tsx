import { useEffect, useRef } from "react";
import { LOGO_SRC } from "../../components/BrandHeader.tsx";
import { Icon } from "../../components/Icon.tsx";
import { SyncPill } from "../sync/SyncPill.tsx";
import { UpdateNotice } from "../update/UpdateNotice.tsx";

export interface AppBarProps {
  railOpen: boolean;
  onToggleRail: () => void;
  query: string;
  onQueryChange: (query: string) => void;
  user: { name: string; email: string } | null;
  onOpenAccount: () => void;
  onSignOut: () => void;
}

export function AppBar({
  railOpen,
  onToggleRail,
  query,
  onQueryChange,
  user,
  onOpenAccount,
  onSignOut,
}: AppBarProps) {
  const search = useRef<HTMLInputElement>(null);

  useEffect(() => {
    function onKey(event: KeyboardEvent) {
      if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "k") {
        event.preventDefault();
        search.current?.focus();
      }
    }
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const railLabel = railOpen ? "Hide the menu" : "Show the menu";
  return (
    <header className="app-bar">
      <div className="app-bar__start">
        <button
          type="button"
          className="icon-btn"
          title={railLabel}
          aria-label={railLabel}
          aria-expanded={railOpen}
          onClick={onToggleRail}
        >
          <Icon name="menu" />
        </button>
        <img className="app-bar__logo" src={LOGO_SRC} alt="Orvane Studios" />
        <span className="app-bar__product eyebrow">Portfolio</span>
      </div>
      <form
        className="app-bar__search"
        role="search"
        onSubmit={(event) => {
          event.preventDefault();
          search.current?.blur();
        }}
      >
        <input
          ref={search}
          type="search"
          className="input app-bar__search-input"
          placeholder="Search the portfolio"
          aria-label="Search the portfolio"
          value={query}
          onChange={(event) => onQueryChange(event.target.value)}
        />
        {query ? (
          <button
            type="button"
            className="app-bar__search-icon app-bar__search-clear"
            title="Clear search"
            aria-label="Clear search"
            onClick={() => {
              onQueryChange("");
              search.current?.focus();
            }}
          >
            <Icon name="close" size={18} />
          </button>
        ) : (
          <span className="app-bar__search-icon">
            <Icon name="search" size={18} />
          </span>
        )}
      </form>
      <div className="app-bar__end">
        <SyncPill />
        <UpdateNotice />
        <button
          type="button"
          className="btn btn--ghost app-bar__account"
          title={`${user?.email ?? ""} — your account`}
          onClick={onOpenAccount}
        >
          <Icon name="user" size={18} />
          {user?.name || "unknown"}
        </button>
        <button type="button" className="icon-btn" title="Sign out" aria-label="Sign out" onClick={onSignOut}>
          <Icon name="signout" />
        </button>
      </div>
    </header>
  );
}
