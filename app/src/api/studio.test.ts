import { afterEach, expect, it, vi } from "vitest";
import { ApiClient } from "./client.ts";
import { studioApi } from "./studio.ts";

afterEach(() => {
  vi.unstubAllGlobals();
});

it.each<{ query?: Record<string, string>; sent: string }>([
  { query: undefined, sent: "/api/items?take=200" },
  { query: { status: "archived" }, sent: "/api/items?take=200&status=archived" },
  { query: { take: "20", q: "quay & dock" }, sent: "/api/items?take=20&q=quay+%26+dock" },
])("asks for the catalogue with $query as $sent", async ({ query, sent }) => {
  const urls: string[] = [];
  vi.stubGlobal("fetch", async (url: string) => {
    urls.push(url);
    return new Response(JSON.stringify({ total: 0, items: [] }));
  });
  const api = new ApiClient("http://library.test", { read: async () => "t", write: async () => {}, clear: async () => {} });

  await studioApi.items(api, query);

  expect(urls).toEqual([`http://library.test${sent}`]);
});
