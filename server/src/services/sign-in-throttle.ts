import type { Db } from "../database/database.ts";
import { Refusal } from "../errors.ts";
import { WindowCounter } from "../limits/window-counter.ts";

const WINDOW_MS = 15 * 60 * 1000;
const HOUR_MS = 60 * 60 * 1000;
/** Guesses one network address may make at one account. */
const GUESSES_PER_ACCOUNT_FROM_ADDRESS = 10;
/** Failed sign-ins one network address may make, whatever accounts it names. */
const FAILURES_PER_ADDRESS = 50;
/**
 * Failed sign-ins one account may draw from everywhere together: guesses spread over many
 * addresses each stay under the per-address bounds, so the account needs a ceiling of its own.
 */
const FAILURES_PER_ACCOUNT = 30;
/** A person signs in on a new laptop now and then; each sign-in is a device with its own bounds. */
export const NEW_DEVICES_PER_ACCOUNT_PER_HOUR = 30;

const TOO_MANY_FOR_ACCOUNT_FROM_ADDRESS = "Too many failed sign-ins for this account from your network. Wait 15 minutes and try again.";
const TOO_MANY_FROM_ADDRESS = "Too many failed sign-ins from your network. Wait 15 minutes and try again.";
const TOO_MANY_FOR_ACCOUNT =
  "Too many failed sign-ins for this account. Wait 15 minutes and try again; devices already signed in keep working.";
const TOO_MANY_DEVICES =
  "This account has signed in on too many new devices in the last hour. Wait an hour, or keep using a device that is already signed in.";

export interface SignInAttempt {
  /** The password was right: the attempt was the owner's and no longer counts against anybody. */
  succeeded(): Promise<void>;
}

/**
 * Counts sign-in attempts per client address, per address and account, and per account, before
 * the password is checked, so parallel guesses meet the limit as early as serial ones, whichever
 * API process they reach. The owner signing in from another address is held back only once the
 * account's own ceiling is reached; devices that are signed in refresh their tokens without a
 * password and never meet it.
 */
export class SignInThrottle {
  private readonly perPair: WindowCounter;
  private readonly perAddress: WindowCounter;
  private readonly perAccount: WindowCounter;
  private readonly newDevices: WindowCounter;

  constructor(private readonly db: Db) {
    this.perPair = new WindowCounter(db, "sign-in:address+account", WINDOW_MS, GUESSES_PER_ACCOUNT_FROM_ADDRESS);
    this.perAddress = new WindowCounter(db, "sign-in:address", WINDOW_MS, FAILURES_PER_ADDRESS);
    this.perAccount = new WindowCounter(db, "sign-in:account", WINDOW_MS, FAILURES_PER_ACCOUNT);
    this.newDevices = new WindowCounter(db, "sign-in:new-device", HOUR_MS, NEW_DEVICES_PER_ACCOUNT_PER_HOUR);
  }

  /** `email` in its normal form, whether or not an account has it, so refusals reveal nothing. */
  async admit(clientAddress: string, email: string, now: number): Promise<SignInAttempt> {
    const pair = `${clientAddress} ${email}`;
    // All three or none: a refusal by one bound leaves the others' counts as they were.
    await this.db.transaction(async () => {
      if (!(await this.perAddress.take(clientAddress, now))) throw new Refusal(429, TOO_MANY_FROM_ADDRESS);
      if (!(await this.perPair.take(pair, now))) throw new Refusal(429, TOO_MANY_FOR_ACCOUNT_FROM_ADDRESS);
      if (!(await this.perAccount.take(email, now))) throw new Refusal(429, TOO_MANY_FOR_ACCOUNT);
    });
    return {
      succeeded: () =>
        this.db.transaction(async () => {
          await this.perAddress.giveBack(clientAddress, now);
          await this.perAccount.giveBack(email, now);
          await this.perPair.clear(pair);
        }),
    };
  }

  /** Called once the password is right, before a device is made for the sign-in. */
  async admitNewDevice(userId: string, now: number): Promise<void> {
    if (!(await this.newDevices.take(userId, now))) throw new Refusal(429, TOO_MANY_DEVICES);
  }
}
