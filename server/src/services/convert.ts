import { access, mkdir, rm, symlink } from "node:fs/promises";
import { join } from "node:path";
import { extensionOf } from "@orvane/shared";
import { hasTool, runTool } from "./tools.ts";

/** Presentations reps cannot open as they are; each becomes a PDF deck. */
const CONVERTIBLE_EXTENSIONS: ReadonlySet<string> = new Set([".pptx", ".ppt", ".odp"]);

/** A large deck full of images can take minutes; a conversion that hangs must still end. */
const CONVERSION_TIMEOUT_MS = 10 * 60 * 1000;

export function needsPdfConversion(filename: string): boolean {
  return CONVERTIBLE_EXTENSIONS.has(extensionOf(filename));
}

/**
 * Turns a presentation into `rendition.pdf` inside `workDir` and answers its path. The office
 * suite keeps a profile that two instances cannot share, so each conversion gets its own
 * inside the work folder, and the input is linked under its real extension because the suite
 * picks its import filter by the name.
 */
export async function convertToPdf(
  input: string,
  filename: string,
  workDir: string,
  signal?: AbortSignal,
): Promise<string> {
  if (!hasTool("soffice")) {
    throw new Error("The server cannot convert presentations: LibreOffice is not installed on it.");
  }
  await mkdir(workDir, { recursive: true });
  const linked = join(workDir, `rendition${extensionOf(filename)}`);
  await rm(linked, { force: true });
  await symlink(input, linked);
  const output = join(workDir, "rendition.pdf");
  try {
    await runTool(
      "soffice",
      [
        `-env:UserInstallation=file://${join(workDir, "profile")}`,
        "--headless", "--invisible", "--norestore", "--nolockcheck",
        "--convert-to", "pdf", "--outdir", workDir, linked,
      ],
      { timeoutMs: CONVERSION_TIMEOUT_MS, signal },
    );
  } catch (error) {
    if (signal?.aborted) throw error;
    throw new Error(`${filename} could not be turned into a PDF: LibreOffice stopped with an error. Open it in PowerPoint or Impress, save it again and upload that copy.`);
  }
  // The suite reports an unreadable file on its output and still exits cleanly, writing nothing.
  if (!(await access(output).then(() => true, () => false))) {
    throw new Error(`${filename} could not be turned into a PDF: LibreOffice could not read it as a presentation. Open it in PowerPoint or Impress, save it again and upload that copy.`);
  }
  return output;
}
