// The library server as deployed, in its own process so the load generator does not share its
// thread: `serve.ts DATA_DIR [DATABASE_URL]` prints the port it listens on, on 127.0.0.1.
import { buildApp } from "../src/app.ts";

const [dataDir, database] = process.argv.slice(2);
if (!dataDir) throw new Error("usage: serve.ts DATA_DIR [DATABASE_URL]");
const { app } = await buildApp({ dataDir, database });
await app.listen({ host: "127.0.0.1", port: 0 });
const address = app.server.address();
if (address === null || typeof address === "string") throw new Error("no TCP address");
process.stdout.write(`listening ${address.port}\n`);
process.once("SIGTERM", () => void app.close().then(() => process.exit(0)));
