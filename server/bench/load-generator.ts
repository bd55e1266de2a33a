// A closed-loop HTTP load generator: each worker sends one request after another on its own
// keep-alive connection and the latencies after a warm-up are the figures.
import { Agent, request } from "node:http";

export const PHASE_MS = 4_000;
const WARM_UP_MS = 1_000;

export interface Target {
  path: string;
  headers?: Record<string, string>;
  method?: "GET" | "POST";
  body?: () => string;
  localAddress?: string;
  /** Another server than the run's, for a load spread over several processes. */
  port?: number;
}

export interface PhaseResult {
  requests: number;
  perSecond: number;
  p50: number;
  p99: number;
  statuses: Map<number, number>;
  bytes: number;
  /** Every measured latency, shortest first, for figures over several generators together. */
  latencies: number[];
}

export function percentile(sorted: readonly number[], fraction: number): number {
  if (sorted.length === 0) return Number.NaN;
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * fraction))]!;
}

function send(port: number, agent: Agent, target: Target): Promise<{ status: number; bytes: number }> {
  return new Promise((resolve, reject) => {
    const body = target.body?.();
    const outgoing = request(
      {
        host: "127.0.0.1",
        port: target.port ?? port,
        agent,
        path: target.path,
        method: target.method ?? "GET",
        localAddress: target.localAddress,
        headers: { ...target.headers, ...(body ? { "content-type": "application/json", "content-length": Buffer.byteLength(body) } : {}) },
      },
      (response) => {
        let bytes = 0;
        response.on("data", (chunk: Buffer) => (bytes += chunk.length));
        response.on("end", () => resolve({ status: response.statusCode ?? 0, bytes }));
        response.on("error", reject);
      },
    );
    outgoing.on("error", reject);
    outgoing.end(body);
  });
}

/** `workers` loops, each sending one request after another, for the warm-up and then the phase. */
export async function run(port: number, workers: number, target: (worker: number) => Target): Promise<PhaseResult> {
  const agents = Array.from({ length: workers }, () => new Agent({ keepAlive: true, maxSockets: 1 }));
  const latencies: number[] = [];
  const statuses = new Map<number, number>();
  let bytes = 0;
  const warmUntil = performance.now() + WARM_UP_MS;
  const stopAt = warmUntil + PHASE_MS;
  await Promise.all(
    agents.map(async (agent, worker) => {
      while (performance.now() < stopAt) {
        const started = performance.now();
        const answer = await send(port, agent, target(worker));
        if (started < warmUntil) continue;
        latencies.push(performance.now() - started);
        statuses.set(answer.status, (statuses.get(answer.status) ?? 0) + 1);
        bytes += answer.bytes;
      }
    }),
  );
  for (const agent of agents) agent.destroy();
  latencies.sort((a, b) => a - b);
  return {
    requests: latencies.length,
    perSecond: latencies.length / (PHASE_MS / 1000),
    p50: percentile(latencies, 0.5),
    p99: percentile(latencies, 0.99),
    statuses,
    bytes,
    latencies,
  };
}

