import {
  AUDIENCE_FITS,
  BUDGET_BANDS,
  OBJECTIONS,
  PROJECT_STAGES,
  humanize,
  type BuyerContext,
  type FacetKey,
} from "@orvane/shared";
import { useState } from "react";
import { selectFacetValues } from "../../state/selectors/facets.ts";
import { sameElements, useAppSelector } from "../../state/store/react.ts";
import { minutesFrom, toggleObjection } from "./meeting.ts";

export interface MeetingFieldsProps {
  context: BuyerContext;
  onChange: (context: BuyerContext) => void;
}

type MenuField = "sector" | "audience" | "serviceLine" | "region" | "projectStage" | "budgetBand";

/** The fields the workspace can extend, with the vocabulary each is drawn from. */
const WORKSPACE_MENUS: Partial<Record<MenuField, FacetKey>> = {
  sector: "sectors",
  serviceLine: "serviceLines",
  region: "regions",
};

const CLOSED_MENUS: Partial<Record<MenuField, readonly string[]>> = {
  audience: AUDIENCE_FITS,
  projectStage: PROJECT_STAGES,
  budgetBand: BUDGET_BANDS,
};

const MENUS: readonly { field: MenuField; name: string; anyLabel: string }[] = [
  { field: "sector", name: "Sector", anyLabel: "Any sector" },
  { field: "audience", name: "Who is in the room", anyLabel: "Who is in the room" },
  { field: "serviceLine", name: "Service", anyLabel: "Any service" },
  { field: "region", name: "Region", anyLabel: "Any region" },
  { field: "projectStage", name: "Project stage", anyLabel: "Any project stage" },
  { field: "budgetBand", name: "Budget", anyLabel: "Any budget" },
];

/** The meeting described in the buyer's terms; every change replaces one field of the context. */
export function MeetingFields({ context, onChange }: MeetingFieldsProps) {
  const set = (change: Partial<BuyerContext>) => onChange({ ...context, ...change });
  // Each menu offers only values of its own field's vocabulary, so the value fits the field.
  const setMenu = (field: MenuField, value: string | null) => onChange({ ...context, [field]: value } as BuyerContext);
  return (
    <>
      <div className="guided__menus">
        {MENUS.map(({ field, name, anyLabel }) => (
          <Menu
            key={field}
            field={field}
            name={name}
            anyLabel={anyLabel}
            value={context[field]}
            onChange={(value) => setMenu(field, value)}
          />
        ))}
        <MinutesField minutes={context.meetingMinutes} onChange={(meetingMinutes) => set({ meetingMinutes })} />
      </div>
      <div className="guided__objections" role="group" aria-labelledby="guided-objections">
        <span id="guided-objections" className="eyebrow">
          Objections to defuse
        </span>
        {OBJECTIONS.map((objection) => {
          const held = context.objections.includes(objection);
          return (
            <button
              key={objection}
              type="button"
              className={held ? "chip chip--active" : "chip"}
              aria-pressed={held}
              onClick={() => set({ objections: toggleObjection(context.objections, objection) })}
            >
              {humanize(objection)}
            </button>
          );
        })}
      </div>
    </>
  );
}

interface MenuProps {
  field: MenuField;
  name: string;
  anyLabel: string;
  value: string | null;
  onChange: (value: string | null) => void;
}

function Menu({ field, name, anyLabel, value, onChange }: MenuProps) {
  const facet = WORKSPACE_MENUS[field];
  // Built from what the server matches against, so a value the workspace added scores once picked.
  // The value in force stays offered even when the workspace has since dropped it.
  const workspaceValues = useAppSelector(
    (state) => (facet ? selectFacetValues(state, facet, value ? [value] : []) : []),
    sameElements,
  );
  const values = facet ? workspaceValues : (CLOSED_MENUS[field] ?? []);
  return (
    <select
      className="input guided__menu"
      aria-label={name}
      value={value ?? ""}
      onChange={(event) => onChange(event.target.value || null)}
    >
      <option value="">{anyLabel}</option>
      {values.map((option) => (
        <option key={option} value={option}>
          {humanize(option)}
        </option>
      ))}
    </select>
  );
}

/**
 * The entry is the rep's while they type: clearing the field to write a new length must not put
 * 30 back under the cursor. The context holds what the entry stands for, and the field shows
 * that again when it is left.
 */
function MinutesField({ minutes, onChange }: { minutes: number; onChange: (minutes: number) => void }) {
  const [entry, setEntry] = useState(String(minutes));
  return (
    <label className="guided__minutes">
      <span>Meeting length</span>
      <input
        className="input"
        type="number"
        min={5}
        max={480}
        aria-label="Meeting length in minutes"
        value={entry}
        onChange={(event) => {
          setEntry(event.target.value);
          onChange(minutesFrom(event.target.value));
        }}
        onBlur={() => setEntry(String(minutes))}
      />
      <span aria-hidden="true">min</span>
    </label>
  );
}
