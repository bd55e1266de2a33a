import { access } from "node:fs/promises";
import { extensionOf } from "@orvane/shared";
import { CELL_FOLDER, type Cell, type CellLimits } from "./cell.ts";
import { hasTool } from "./tools.ts";

/** Presentations reps cannot open as they are; each becomes a PDF deck. */
const CONVERTIBLE_EXTENSIONS: ReadonlySet<string> = new Set([".pptx", ".ppt", ".odp"]);

const MB = 1024 * 1024;
/**
 * A real deck of a hundred image-heavy slides converts in well under a minute with room to
 * spare in these bounds; a file built to inflate or churn meets one of them and the queue moves on.
 */
export const OFFICE_LIMITS: CellLimits = { memoryBytes: 1536 * MB, processes: 64, cpuSeconds: 120, wallMs: 180_000, fileBytes: 1024 * MB };

export function needsPdfConversion(filename: string): boolean {
  return CONVERTIBLE_EXTENSIONS.has(extensionOf(filename));
}

const SAVE_AGAIN = "Open it in PowerPoint or Impress, save it again and upload that copy.";

function brokenLimitSentence(filename: string, broke: "wall-clock" | "processor-time" | "crashed" | "failed", limits: CellLimits): string {
  const start = `${filename} could not be turned into a PDF`;
  switch (broke) {
    case "wall-clock":
      return `${start}: converting it took longer than the ${limits.wallMs / 60_000} minutes a conversion may take. ${SAVE_AGAIN}`;
    case "processor-time":
      return `${start}: converting it needed more than the ${limits.cpuSeconds} seconds of processor time a conversion may use. ${SAVE_AGAIN}`;
    case "crashed":
      return `${start}: LibreOffice stopped while converting it; the file may need more than the ${limits.memoryBytes / MB} MB of memory a conversion may use. ${SAVE_AGAIN}`;
    case "failed":
      return `${start}: LibreOffice stopped with an error. ${SAVE_AGAIN}`;
  }
}

/**
 * Turns the presentation brought into the cell as `name` into a PDF beside it and answers the
 * PDF's name. The suite picks its import filter by the name, so `name` keeps the real extension;
 * its profile lives in the cell, so two conversions never share one.
 */
export async function convertToPdf(cell: Cell, name: string, filename: string, signal?: AbortSignal): Promise<string> {
  if (!hasTool("soffice")) {
    throw new Error("The server cannot convert presentations: LibreOffice is not installed on it.");
  }
  const outcome = await cell.run(
    "soffice",
    [
      `-env:UserInstallation=file://${CELL_FOLDER}/profile`,
      "--headless", "--invisible", "--norestore", "--nolockcheck",
      "--convert-to", "pdf", "--outdir", CELL_FOLDER, `${CELL_FOLDER}/${name}`,
    ],
    OFFICE_LIMITS,
    signal,
  );
  if (!outcome.ok) throw new Error(brokenLimitSentence(filename, outcome.broke, OFFICE_LIMITS));
  const pdf = `${name.slice(0, name.lastIndexOf("."))}.pdf`;
  // The suite reports an unreadable file on its output and still exits cleanly, writing nothing;
  // a file that inflates past the memory bound fails to load the same way.
  if (!(await access(cell.hostPath(pdf)).then(() => true, () => false))) {
    throw new Error(
      `${filename} could not be turned into a PDF: LibreOffice could not read it as a presentation within the ${OFFICE_LIMITS.memoryBytes / MB} MB of memory a conversion may use. ${SAVE_AGAIN}`,
    );
  }
  return pdf;
}
