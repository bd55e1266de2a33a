import { studioApi, type Invitation } from "../../api/studio.ts";
import { studioReader, type StudioHost } from "./studio-reads.ts";

export type { StudioUser } from "../../api/studio.ts";

export interface TeamOperations {
  /** Reads who may sign in into `state.studio.team`. */
  loadTeam(): Promise<void>;
  invite(invitation: Invitation): Promise<void>;
  setUserActive(userId: string, active: boolean): Promise<void>;
  removeUser(userId: string): Promise<{ name: string; devicesRemoved: number }>;
  resetPassword(userId: string, password: string): Promise<{ devicesSignedOut: number }>;
}

/** The team section's reads and changes of accounts. */
export function teamOperations(host: StudioHost): TeamOperations {
  const read = studioReader(host);
  return {
    loadTeam: () => read("team", "Could not load the team", async () => (await studioApi.users(host.api)).users),
    invite: async (invitation) => {
      await studioApi.invite(host.api, invitation);
    },
    setUserActive: (userId, active) => studioApi.setUserActive(host.api, userId, active),
    removeUser: (userId) => studioApi.removeUser(host.api, userId),
    resetPassword: (userId, password) => studioApi.resetPassword(host.api, userId, password),
  };
}
