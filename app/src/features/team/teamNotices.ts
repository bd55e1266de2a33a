const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

export const ADDED_NOTICE =
  "Added, and the account was created. Tell them the temporary password: the app asks them to choose their own the first time they sign in, so it is worth telling them that too.";

export function removedNotice(name: string, devicesRemoved: number): string {
  const laptops =
    devicesRemoved > 0
      ? ` ${plural(devicesRemoved, "laptop")} ${devicesRemoved === 1 ? "was" : "were"} signed out, so they stop working immediately.`
      : " No laptop was signed in.";
  return `${name} is removed from the workspace.${laptops} Nothing they made went with them — the catalogue kept it.`;
}

export function passwordSetNotice(name: string, devicesSignedOut: number): string {
  const after =
    devicesSignedOut > 0
      ? `${plural(devicesSignedOut, "device")} signed out — they sign in again with the password you give them.`
      : "They need it at their next sign-in.";
  return `New password set for ${name}. ${after} The app will ask them to choose their own password before anything else works.`;
}
