import { Icon, type IconName } from "../../components/Icon.tsx";

export interface RailEntry {
  id: string;
  label: string;
  icon: IconName;
  count?: number;
}

export interface RailGroup {
  title: string;
  entries: RailEntry[];
}

export interface NavRailProps {
  groups: readonly RailGroup[];
  selection: string;
  open: boolean;
  onChoose: (id: string) => void;
}

/** Folded, the rail keeps icon and a small label per entry, and names each one in a tooltip. */
export function NavRail({ groups, selection, open, onChoose }: NavRailProps) {
  return (
    <nav className={open ? "nav-rail" : "nav-rail nav-rail--folded"} aria-label="Library">
      {groups.map((group) => (
        <section key={group.title} className="nav-rail__group">
          {open && <h2 className="nav-rail__title eyebrow">{group.title}</h2>}
          <ul>
            {group.entries.map((entry) => (
              <li key={entry.id}>
                <button
                  type="button"
                  className="nav-rail__entry"
                  aria-current={entry.id === selection ? "page" : undefined}
                  title={open ? undefined : entry.label}
                  onClick={() => onChoose(entry.id)}
                >
                  <Icon name={entry.icon} />
                  <span className="nav-rail__label">{entry.label}</span>
                  {open && entry.count !== undefined && entry.count > 0 && (
                    <span className="nav-rail__count mono">{entry.count}</span>
                  )}
                </button>
              </li>
            ))}
          </ul>
        </section>
      ))}
    </nav>
  );
}
