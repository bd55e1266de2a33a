import { VALIDATION_FAILED_ERROR, type BodyRefusal } from "@orvane/shared";

export const VALIDATION_SENTENCE = VALIDATION_FAILED_ERROR;

/** A refusal the client shows unchanged: a status and a sentence, plus field details for bodies. */
export class Refusal extends Error {
  readonly status: number;
  readonly details: BodyRefusal[] | undefined;

  constructor(status: number, sentence: string, details?: BodyRefusal[]) {
    super(sentence);
    this.status = status;
    this.details = details;
  }
}

export function fieldRefusal(path: string, message: string): Refusal {
  return new Refusal(400, VALIDATION_SENTENCE, [{ path, message }]);
}

export function notFound(what: string): Refusal {
  return new Refusal(404, `That ${what} does not exist. It may have been deleted.`);
}
