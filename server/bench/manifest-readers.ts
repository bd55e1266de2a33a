// Reps fetching the gzipped manifest, in a process of their own so that several generators
// together can load servers that one would not: `manifest-readers.ts PORT REPS FIRST_REP` with the
// rep's token in BENCH_TOKEN says "reading", reads for one phase and prints its figures.
import { run } from "./load-generator.ts";

const port = Number(process.argv[2]);
const reps = Number(process.argv[3]);
const firstRep = Number(process.argv[4]);
const headers = { authorization: `Bearer ${process.env.BENCH_TOKEN}`, "accept-encoding": "gzip" };
process.stdout.write("reading\n");
// Each rep comes from an address of its own on the loopback network, as reps do from their laptops.
const result = await run(port, reps, (worker) => {
  const rep = firstRep + worker;
  return { path: "/api/sync/manifest", headers, localAddress: `127.0.${1 + Math.floor(rep / 250)}.${1 + (rep % 250)}` };
});
process.stdout.write(`${JSON.stringify({ ...result, statuses: [...result.statuses] })}\n`);
