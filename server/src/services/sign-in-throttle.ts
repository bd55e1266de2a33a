import { Refusal } from "../errors.ts";
import { WindowCounter } from "../limits/window-counter.ts";

const WINDOW_MS = 15 * 60 * 1000;
/** Guesses one network address may make at one account. */
const GUESSES_PER_ACCOUNT = 10;
/** Failed sign-ins one network address may make, whatever accounts it names. */
const FAILURES_PER_ADDRESS = 50;

const TOO_MANY_FOR_ACCOUNT = "Too many failed sign-ins for this account from your network. Wait 15 minutes and try again.";
const TOO_MANY_FROM_ADDRESS = "Too many failed sign-ins from your network. Wait 15 minutes and try again.";

export interface SignInAttempt {
  /** The password was right: the attempt was the owner's and no longer counts against anybody. */
  succeeded(): void;
}

/**
 * Counts sign-in attempts per client address and per address and account, before the password is
 * checked, so parallel guesses meet the limit as early as serial ones. Limits fall on the
 * addresses that guess, never on the account: the owner signing in from elsewhere is not locked out.
 */
export class SignInThrottle {
  private readonly perAccount = new WindowCounter(WINDOW_MS, GUESSES_PER_ACCOUNT);
  private readonly perAddress = new WindowCounter(WINDOW_MS, FAILURES_PER_ADDRESS);

  admit(clientAddress: string, email: string, now: number): SignInAttempt {
    const pair = `${clientAddress} ${email}`;
    if (this.perAddress.exhausted(clientAddress, now)) throw new Refusal(429, TOO_MANY_FROM_ADDRESS);
    if (this.perAccount.exhausted(pair, now)) throw new Refusal(429, TOO_MANY_FOR_ACCOUNT);
    this.perAddress.add(clientAddress, now);
    this.perAccount.add(pair, now);
    return {
      succeeded: () => {
        this.perAddress.remove(clientAddress, now);
        this.perAccount.clear(pair);
      },
    };
  }
}
