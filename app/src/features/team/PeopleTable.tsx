import { formatRelative, ROLE_LABELS } from "@orvane/shared";
import type { StudioUser } from "../../state/store/team.ts";
import { changeRefusal, removalRefusal, type TeamMember } from "./teamRules.ts";

export interface PeopleTableProps {
  people: readonly StudioUser[];
  actor: TeamMember | null;
  working: boolean;
  onReset: (person: StudioUser) => void;
  onToggleActive: (person: StudioUser) => void;
  onRemove: (person: StudioUser) => void;
}

const UNCHOSEN_PASSWORD_TIP =
  "This account is still on the password that was set for it. The app asks them to choose their own the first time they sign in.";

export function PeopleTable({ people, actor, working, onReset, onToggleActive, onRemove }: PeopleTableProps) {
  return (
    <section className="panel team-card" aria-labelledby="team-people-title">
      <h2 id="team-people-title">People</h2>
      <table className="team-table">
        <thead>
          <tr>
            <th scope="col">Person</th>
            <th scope="col">Role</th>
            <th scope="col">Last signed in</th>
            <th scope="col">
              <span className="visually-hidden">Actions</span>
            </th>
          </tr>
        </thead>
        <tbody>
          {people.map((person) => {
            const change = changeRefusal(actor, person);
            const removal = removalRefusal(actor, person);
            return (
              <tr key={person.id} className={person.active ? undefined : "team-table__row--disabled"} aria-label={person.name}>
                <td>
                  <div className="team-table__name">{person.name}</div>
                  <div className="faint">{person.email}</div>
                </td>
                <td>
                  <div className="team-table__badges">
                    <span className={person.role === "super_admin" ? "badge team-badge--plain" : "badge team-badge--muted"}>
                      {ROLE_LABELS[person.role]}
                    </span>
                    {!person.active && <span className="badge badge--danger">disabled</span>}
                    {person.mustChangePassword && (
                      <span className="badge badge--warn" title={UNCHOSEN_PASSWORD_TIP}>
                        has not chosen a password
                      </span>
                    )}
                  </div>
                </td>
                <td className="faint">{formatRelative(person.lastLoginAt)}</td>
                <td>
                  <div className="team-table__actions">
                    <button
                      type="button"
                      className="btn btn--secondary btn--tiny"
                      disabled={change !== null}
                      title={change ?? `Give ${person.name} a new password and sign out their devices`}
                      onClick={() => onReset(person)}
                    >
                      Reset password
                    </button>
                    <button
                      type="button"
                      className={person.active ? "btn btn--secondary btn--tiny" : "btn btn--primary btn--tiny"}
                      disabled={change !== null}
                      title={change ?? `${person.active ? "Disable" : "Enable"} ${person.name}`}
                      onClick={() => onToggleActive(person)}
                    >
                      {person.active ? "Disable" : "Enable"}
                    </button>
                    <button
                      type="button"
                      className="btn btn--danger btn--tiny"
                      disabled={removal !== null || working}
                      title={
                        removal ??
                        `Remove ${person.name} from the workspace. Their account and every laptop it is signed in on go; the work they made stays in the catalogue.`
                      }
                      onClick={() => onRemove(person)}
                    >
                      Remove
                    </button>
                  </div>
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </section>
  );
}
