import { MAX_GRANTS_PER_REQUEST, type CatalogManifest, type DownloadGrant, type DownloadGrants } from "@orvane/shared";
import { libraryServerUrl } from "../../app/build-settings.ts";
import type { LibraryServer } from "../faults/library-server.ts";

/**
 * Every item's presentation file granted, with its address as the app reaches it, through the relay.
 * Asked for in the batches a mirror asks in, one request after another: a library asked for file by
 * file runs into the account's request limit long before twenty thousand.
 */
export async function downloadGrants(server: LibraryServer, manifest: CatalogManifest): Promise<{ grants: DownloadGrant[]; urls: string[] }> {
  const artifacts = manifest.items.map((item) => item.presentationArtifactId!);
  const grants: DownloadGrant[] = [];
  for (let start = 0; start < artifacts.length; start += MAX_GRANTS_PER_REQUEST) {
    const artifactIds = artifacts.slice(start, start + MAX_GRANTS_PER_REQUEST);
    const answer = await server.api<DownloadGrants>("/api/artifacts/download-grants", { artifactIds });
    for (const grant of answer.grants) {
      if ("refused" in grant) throw new Error(`the server refused a grant for ${grant.artifactId}: ${grant.refused}`);
      grants.push(grant);
    }
  }
  const urls = grants.map((grant) => libraryServerUrl + new URL(grant.url).pathname + new URL(grant.url).search);
  return { grants, urls };
}
