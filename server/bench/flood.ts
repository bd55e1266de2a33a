// A sign-in flood in a process of its own, so its own work does not slow the readers measured
// beside it: `flood.ts PORT CLIENTS` says "flooding", floods for one phase and prints its figures.
import { run } from "./load-generator.ts";

const port = Number(process.argv[2]);
const clients = Number(process.argv[3]);
let guess = 0;
process.stdout.write("flooding\n");
// Each client comes from an address of its own (all of 127.0.0.0/8 is loopback), so the
// per-address limit alone cannot stop the flood: the bound on concurrent hashing has to.
const result = await run(port, clients, (worker) => ({
  path: "/api/auth/login",
  method: "POST",
  localAddress: `127.0.${1 + Math.floor(worker / 200)}.${10 + (worker % 200)}`,
  body: () => JSON.stringify({ email: `nobody-${(guess += 1)}@bench.test`, password: "Not-the-password-1", deviceName: "x", platform: "web" }),
}));
process.stdout.write(`${JSON.stringify({ ...result, statuses: [...result.statuses] })}\n`);
