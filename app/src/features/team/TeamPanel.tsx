import { rolesAssignableBy } from "@orvane/shared";
import { useCallback, useEffect, useRef, useState } from "react";
import { refusedFields } from "../../state/store/failures.ts";
import { useAppSelector, usePresenterStore } from "../../state/store/react.ts";
import type { StudioUser } from "../../state/store/team.ts";
import { AddSomebodyCard } from "./AddSomebodyCard.tsx";
import { EMPTY_INVITATION, fieldErrorsFrom, invitationRefusals, type FieldErrors, type InvitationForm } from "./invitation.ts";
import { PeopleTable } from "./PeopleTable.tsx";
import { RemovalBanner, confirmsRemoval } from "./RemovalBanner.tsx";
import { ResetPasswordDialog } from "./ResetPasswordDialog.tsx";
import { ADDED_NOTICE, removedNotice } from "./teamNotices.ts";
import { ErrorBanner } from "../../components/ErrorBanner.tsx";

interface Notice {
  tone: "ok" | "bad";
  text: string;
}

const messageOr = (failure: unknown, fallback: string) =>
  failure instanceof Error && failure.message ? failure.message : fallback;

/** The studio's "Team" section: who may sign in, and the controls the signed-in role is allowed. */
export function TeamPanel() {
  const { team } = usePresenterStore();
  const actor = useAppSelector((state) => state.user);
  const people = useAppSelector((state) => state.studio.team);
  const reload = useCallback(() => void team.loadTeam(), [team]);
  useEffect(reload, [reload]);

  const [form, setForm] = useState<InvitationForm>(EMPTY_INVITATION);
  const [fieldErrors, setFieldErrors] = useState<FieldErrors>({});
  const [notice, setNotice] = useState<Notice | null>(null);
  const [working, setWorking] = useState(false);
  const [resetting, setResetting] = useState<StudioUser | null>(null);
  const [removing, setRemoving] = useState<StudioUser | null>(null);
  const [removalText, setRemovalText] = useState("");
  const closeReset = useCallback(() => setResetting(null), []);
  // The answer to a press far down a long team appears above it; it is brought to where the person looks.
  const noticeBox = useRef<HTMLDivElement>(null);
  const removalBox = useRef<HTMLDivElement>(null);
  useEffect(() => {
    noticeBox.current?.scrollIntoView({ block: "nearest" });
  }, [notice]);
  useEffect(() => {
    removalBox.current?.scrollIntoView({ block: "nearest" });
  }, [removing]);

  if (people.busy && !people.data) return <p className="loading-hint">Loading the team…</p>;
  if (people.error || !people.data) {
    return (
      <ErrorBanner message={people.error ?? "Could not load the team"} />
    );
  }

  async function add() {
    const refusals = invitationRefusals(form);
    if (Object.keys(refusals).length > 0) {
      setFieldErrors(refusals);
      setNotice(null);
      return;
    }
    setWorking(true);
    try {
      await team.invite({ name: form.name.trim(), email: form.email.trim(), password: form.password, role: form.role });
      setForm(EMPTY_INVITATION);
      setFieldErrors({});
      setNotice({ tone: "ok", text: ADDED_NOTICE });
      reload();
    } catch (failure) {
      const fromServer = fieldErrorsFrom(refusedFields(failure));
      if (Object.keys(fromServer).length > 0) {
        setFieldErrors(fromServer);
        setNotice(null);
      } else {
        setNotice({ tone: "bad", text: messageOr(failure, "Could not add that person") });
      }
    } finally {
      setWorking(false);
    }
  }

  async function toggleActive(person: StudioUser) {
    try {
      await team.setUserActive(person.id, !person.active);
      reload();
    } catch (failure) {
      setNotice({ tone: "bad", text: messageOr(failure, "Could not change access") });
    }
  }

  function openRemoval(person: StudioUser) {
    setNotice(null);
    setRemovalText("");
    setRemoving(person);
  }

  function closeRemoval() {
    setRemoving(null);
    setRemovalText("");
  }

  async function remove() {
    if (!removing || working || !confirmsRemoval(removalText, removing)) return;
    setWorking(true);
    try {
      const removed = await team.removeUser(removing.id);
      closeRemoval();
      setNotice({ tone: "ok", text: removedNotice(removed.name, removed.devicesRemoved) });
      reload();
    } catch (failure) {
      setNotice({ tone: "bad", text: messageOr(failure, "Could not remove that account") });
    } finally {
      setWorking(false);
    }
  }

  const assignable = actor ? rolesAssignableBy(actor.role) : [];
  return (
    <div className="team">
      <header className="team__head">
        <h1>Team</h1>
        <p className="dim">Who can sign in. Disabling somebody takes effect on their next request, not when their token expires.</p>
      </header>
      {notice && (
        <div
          ref={noticeBox}
          className={notice.tone === "bad" ? "banner banner--error team__notice" : "banner banner--info team__notice"}
          role={notice.tone === "bad" ? "alert" : "status"}
        >
          {notice.text}
        </div>
      )}
      {actor && (
        <AddSomebodyCard
          actorRole={actor.role}
          assignable={assignable}
          form={form}
          errors={fieldErrors}
          working={working}
          onChange={setForm}
          onAdd={() => void add()}
        />
      )}
      {removing && (
        <div ref={removalBox} className="team__notice">
          <RemovalBanner
            person={removing}
            text={removalText}
            working={working}
            onText={setRemovalText}
            onRemove={() => void remove()}
            onKeep={closeRemoval}
          />
        </div>
      )}
      <PeopleTable
        people={people.data}
        actor={actor}
        working={working}
        onReset={setResetting}
        onToggleActive={(person) => void toggleActive(person)}
        onRemove={openRemoval}
      />
      {resetting && (
        <ResetPasswordDialog
          key={resetting.id}
          person={resetting}
          resetPassword={(password) => team.resetPassword(resetting.id, password)}
          onReset={(sentence) => {
            setResetting(null);
            setNotice({ tone: "ok", text: sentence });
            // The account is back on a password somebody else set, and its badge should say so.
            reload();
          }}
          onClose={closeReset}
        />
      )}
    </div>
  );
}
