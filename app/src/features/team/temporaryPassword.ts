const LOWER = "abcdefghijkmnpqrstuvwxyz";
const UPPER = "ABCDEFGHJKLMNPQRSTUVWXYZ";
const DIGITS = "23456789";
const SYMBOLS = "!#%?*";
const LETTERS_AND_DIGITS = LOWER + UPPER + DIGITS;
const LENGTH = 15;
const GROUP = 5;

/**
 * A uniform whole number below `bound` (at most 256) from the platform's cryptographic source.
 * Bytes past the last whole multiple of `bound` are drawn again: taking every byte modulo the
 * bound would make the first characters of an alphabet likelier than the rest.
 */
function randomBelow(bound: number): number {
  const limit = 256 - (256 % bound);
  const byte = new Uint8Array(1);
  do crypto.getRandomValues(byte);
  while (byte[0]! >= limit);
  return byte[0]! % bound;
}

/**
 * A temporary password meant to be read down a phone line: no character that looks like another
 * (0/O/o, 1/I/l), one of every class the password policy asks for so the policy never refuses it,
 * and grouped in fives so it can be read back in three breaths.
 */
export function generateTemporaryPassword(): string {
  const draw = (alphabet: string) => alphabet.charAt(randomBelow(alphabet.length));
  const characters = [draw(LOWER), draw(UPPER), draw(DIGITS), draw(SYMBOLS)];
  while (characters.length < LENGTH) characters.push(draw(LETTERS_AND_DIGITS));
  for (let position = characters.length - 1; position > 0; position -= 1) {
    const swap = randomBelow(position + 1);
    [characters[position], characters[swap]] = [characters[swap]!, characters[position]!];
  }
  const groups = [];
  for (let start = 0; start < LENGTH; start += GROUP) groups.push(characters.slice(start, start + GROUP).join(""));
  return groups.join("-");
}
