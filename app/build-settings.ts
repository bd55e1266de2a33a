import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

// The library server's address is a build setting shared with the shell: one file at the
// repository root, overridable for a build with ORVANE_LIBRARY_SERVER.
const settingFile = fileURLToPath(new URL("../config/library-server-url", import.meta.url));

export const libraryServerUrl = (process.env.ORVANE_LIBRARY_SERVER ?? readFileSync(settingFile, "utf8")).trim();

// The version is written once, in the repository's VERSION file, which the shell reads too.
const versionFile = fileURLToPath(new URL("../VERSION", import.meta.url));

export const buildDefines = {
  __LIBRARY_SERVER_URL__: JSON.stringify(libraryServerUrl),
  __APP_VERSION__: JSON.stringify(readFileSync(versionFile, "utf8").trim()),
};
