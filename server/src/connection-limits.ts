import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { Socket } from "node:net";
import type { FastifyInstance } from "fastify";
import { SECURITY_HEADERS } from "./security-headers.ts";

export interface ConnectionLimits {
  /** A request's headers must have arrived within this long. */
  headersMs: number;
  /** A JSON body must have arrived within this long of its headers; uploads stream for hours and are exempt. */
  bodyMs: number;
  /** A socket on which nothing moves for this long is closed. */
  idleMs: number;
  /** An idle keep-alive socket is closed after this long. */
  keepAliveMs: number;
  maxConnections: number;
}

export const PRODUCTION_LIMITS: ConnectionLimits = {
  headersMs: 10_000,
  bodyMs: 15_000,
  idleMs: 30_000,
  keepAliveMs: 5_000,
  maxConnections: 512,
};

declare module "fastify" {
  interface FastifyContextConfig {
    /** The route reads its body as a stream for as long as the transfer takes. */
    streamsBody?: boolean;
  }
}

type Handler = (request: IncomingMessage, response: ServerResponse) => void;

/** The HTTP server under Fastify, with the limits Node leaves off by default switched on. */
export function limitedServerFactory(limits: ConnectionLimits): (handler: Handler) => Server {
  return (handler) => {
    const server = createServer(
      {
        headersTimeout: limits.headersMs,
        // Node's whole-request deadline would cut uploads; JSON bodies get their own below.
        requestTimeout: 0,
        keepAliveTimeout: limits.keepAliveMs,
        connectionsCheckingInterval: Math.min(1_000, limits.headersMs),
      },
      handler,
    );
    server.maxConnections = limits.maxConnections;
    server.setTimeout(limits.idleMs);
    return server;
  };
}

function rawAnswer(status: number, reason: string, sentence: string): string {
  const body = JSON.stringify({ error: sentence });
  const headers = Object.entries(SECURITY_HEADERS).map(([name, value]) => `${name}: ${value}\r\n`).join("");
  return (
    `HTTP/1.1 ${status} ${reason}\r\nconnection: close\r\ncontent-type: application/json; charset=utf-8\r\n` +
    `cache-control: no-store\r\n${headers}content-length: ${Buffer.byteLength(body)}\r\n\r\n${body}`
  );
}

export const BODY_TIMEOUT_ANSWER = rawAnswer(408, "Request Timeout", "The request body arrived too slowly, so the console stopped waiting.");

/** What a client gets when its request cannot even be read: a sentence like every other refusal. */
export function answerClientError(error: NodeJS.ErrnoException, socket: Socket): void {
  if (!socket.writable) {
    socket.destroy();
    return;
  }
  const answer =
    error.code === "HPE_HEADER_OVERFLOW"
      ? rawAnswer(431, "Request Header Fields Too Large", "The request headers are too large.")
      : error.code === "ERR_HTTP_REQUEST_TIMEOUT"
        ? rawAnswer(408, "Request Timeout", "The request arrived too slowly, so the console stopped waiting.")
        : rawAnswer(400, "Bad Request", "The request could not be read.");
  socket.end(answer);
}

/**
 * A body that trickles in holds a socket and its buffered bytes; one that has not arrived within
 * the deadline is answered 408 and its connection closed.
 */
export function registerBodyDeadline(app: FastifyInstance, limits: ConnectionLimits): void {
  app.addHook("onRequest", async (request) => {
    const announced = request.headers["content-length"];
    const hasBody = request.headers["transfer-encoding"] !== undefined || (announced !== undefined && announced !== "0");
    if (!hasBody || request.routeOptions.config.streamsBody) return;
    const socket = request.raw.socket;
    const timer = setTimeout(() => {
      if (!socket.destroyed) socket.end(BODY_TIMEOUT_ANSWER);
      socket.destroySoon();
    }, limits.bodyMs);
    timer.unref();
    const clear = () => clearTimeout(timer);
    request.raw.once("end", clear);
    request.raw.once("close", clear);
  });
}
