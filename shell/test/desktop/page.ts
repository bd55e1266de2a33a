import type { WebDriver } from "selenium-webdriver";

/** What a bridge call answered, as the page saw it. */
export type Outcome = { ok: unknown } | { error: string };

/** Calls a command from the page through the real bridge. */
export async function invoke(driver: WebDriver, command: string, args?: unknown): Promise<Outcome> {
  return driver.executeAsyncScript<Outcome>(
    `const [command, args, done] = arguments;
     window.__ORVANE_BRIDGE__.invoke(command, args === null ? undefined : args).then(
       (ok) => done({ ok: ok === undefined ? null : ok }),
       (error) => done({ error: error instanceof Error ? error.message : String(error) }));`,
    command,
    args ?? null,
  );
}

/** The address the page uses for a stored file. */
export function assetUrl(path: string): string {
  return `asset://localhost/${encodeURIComponent(path)}`;
}

export interface FetchResult {
  status: number;
  body: string;
  contentRange: string | null;
}

/** Fetches an address from the page, the way the user interface would. */
export async function pageFetch(driver: WebDriver, url: string, range?: string): Promise<FetchResult | string> {
  return driver.executeAsyncScript<FetchResult | string>(
    `const [url, range, done] = arguments;
     fetch(url, range ? { headers: { Range: range } } : {})
       .then(async (response) => done({ status: response.status, body: await response.text(),
                                        contentRange: response.headers.get("Content-Range") }))
       .catch((error) => done(String(error)));`,
    url,
    range ?? null,
  );
}
