import { join } from "node:path";

/** Everything the server keeps lives under one data folder, so a test or a demo is one directory to delete. */
export interface DataPaths {
  root: string;
  database: string;
  secrets: string;
  objects: string;
  incoming: string;
  downloads: string;
  /** Plain files anybody may fetch, such as the clip a demo deck links to. */
  publicFiles: string;
}

export function dataPaths(root: string): DataPaths {
  return {
    root,
    database: join(root, "library.db"),
    secrets: join(root, "secrets.json"),
    objects: join(root, "objects"),
    incoming: join(root, "incoming"),
    downloads: join(root, "downloads"),
    publicFiles: join(root, "public"),
  };
}
