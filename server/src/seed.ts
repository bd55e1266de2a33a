import { resolve } from "node:path";
import { ROLE_LABELS } from "@orvane/shared";
import { createServerContext } from "./app.ts";
import { readListenConfig } from "./config.ts";
import { seedDemoAccounts, seedDemoCatalogue } from "./demo/workspace.ts";

const RESET_FLAG = "--reset-passwords";
const argv = process.argv.slice(2);
const resetPasswords = argv.includes(RESET_FLAG);
const config = readListenConfig(argv.filter((arg) => arg !== RESET_FLAG), process.env);
const host = config.host === "0.0.0.0" ? "127.0.0.1" : config.host;
const publicOrigin = `http://${host}:${config.port}`;

const ctx = await createServerContext({ dataDir: resolve(config.dataDir), objectStore: config.objectStore, database: config.database });
try {
  await ctx.storage.checkReachable();
  const accounts = await seedDemoAccounts(ctx, process.env, resetPasswords);
  const started = Date.now();
  const catalogue = await seedDemoCatalogue(ctx, publicOrigin);
  console.log(
    catalogue === "seeded"
      ? `Demo catalogue created in ${((Date.now() - started) / 1000).toFixed(1)} s.`
      : "The workspace already has a catalogue; it was left as it is.",
  );
  console.log("\nDemo accounts:");
  for (const account of accounts) {
    const password = account.password ?? `(unchanged; run "npm run seed -w server -- ${RESET_FLAG}" for new ones)`;
    console.log(`  ${ROLE_LABELS[account.role].padEnd(12)} ${account.email.padEnd(24)} ${password}`);
  }
  if (accounts.some((account) => account.password !== null)) {
    console.log("\nThese passwords are shown once and stored only as hashes. Keep them.");
  }
} finally {
  await ctx.derivations.idle();
  ctx.storage.close();
  await ctx.db.close();
}
