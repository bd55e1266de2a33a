import type { CatalogManifest, DownloadGrant } from "@orvane/shared";
import { libraryServerUrl } from "../../app/build-settings.ts";
import type { LibraryServer } from "../faults/library-server.ts";

/** Below the server's connections per client address, which refuses a whole library asked for at once. */
const GRANTS_AT_ONCE = 50;

/** Every item's presentation file granted, with its address as the app reaches it, through the relay. */
export async function downloadGrants(server: LibraryServer, manifest: CatalogManifest): Promise<{ grants: DownloadGrant[]; urls: string[] }> {
  const artifacts = manifest.items.map((item) => item.presentationArtifactId!);
  const grants: DownloadGrant[] = [];
  for (let start = 0; start < artifacts.length; start += GRANTS_AT_ONCE) {
    const batch = artifacts.slice(start, start + GRANTS_AT_ONCE);
    grants.push(...(await Promise.all(batch.map((id) => server.api<DownloadGrant>(`/api/artifacts/${id}/download`)))));
  }
  const urls = grants.map((grant) => libraryServerUrl + new URL(grant.url).pathname + new URL(grant.url).search);
  return { grants, urls };
}
