/**
 * The catalogue's database, whichever server keeps it. Statements are written once in the SQL the
 * two engines share, with `?` for every value; nothing from outside is ever spliced into the text.
 */
export interface Db {
  all<Row>(sql: string, params?: readonly unknown[]): Promise<Row[]>;
  get<Row>(sql: string, params?: readonly unknown[]): Promise<Row | undefined>;
  run(sql: string, params?: readonly unknown[]): Promise<{ changes: number }>;
  /**
   * Runs `work` as one transaction. Every statement made through this database while `work` runs,
   * in helpers too, belongs to the transaction; a transaction begun inside it joins it.
   */
  transaction<T>(work: () => Promise<T>): Promise<T>;
  close(): Promise<void>;
}
