/** A link drawn as a box on the page: a web address or a relative file the viewer resolves. */
export interface PdfLink {
  label: string;
  uri: string;
}

export interface PdfPage {
  title: string;
  lines: string[];
  links?: PdfLink[];
}

const PAGE_WIDTH = 960;
const PAGE_HEIGHT = 540;

function pdfString(text: string): string {
  // Standard fonts read single bytes; anything outside printable ASCII becomes a question mark.
  const ascii = text.replace(/[^\x20-\x7e]/g, "?");
  return `(${ascii.replace(/[\\()]/g, (c) => `\\${c}`)})`;
}

function pageContent(page: PdfPage, number: number, total: number): { stream: string; boxes: { link: PdfLink; rect: number[] }[] } {
  const ops: string[] = ["0.07 0.09 0.13 rg", `0 0 ${PAGE_WIDTH} ${PAGE_HEIGHT} re f`, "1 1 1 rg"];
  ops.push("BT /F2 40 Tf 60 440 Td", `${pdfString(page.title)} Tj`, "ET");
  page.lines.forEach((line, index) => ops.push(`BT /F1 22 Tf 60 ${380 - index * 34} Td`, `${pdfString(line)} Tj`, "ET"));
  const boxes = (page.links ?? []).map((link, index) => {
    const y = 120 - index * 56;
    const rect = [60, y, 560, y + 40];
    ops.push("0.2 0.45 0.95 rg", `60 ${y} 500 40 re f`, "1 1 1 rg", `BT /F2 18 Tf 76 ${y + 13} Td`, `${pdfString(link.label)} Tj`, "ET");
    return { link, rect };
  });
  ops.push("0.6 0.6 0.6 rg", `BT /F1 14 Tf ${PAGE_WIDTH - 110} 24 Td`, `${pdfString(`${number} / ${total}`)} Tj`, "ET");
  return { stream: ops.join("\n"), boxes };
}

/**
 * Writes a small PDF: dark landscape pages with a title, lines of text and clickable link boxes
 * (URI link annotations). Enough for demo decks; nothing is compressed.
 */
export function writePdf(pages: readonly PdfPage[]): Buffer {
  const objects: string[] = [];
  const add = (body: string): number => objects.push(body);
  const catalog = add("");
  const pagesId = add("");
  const regular = add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const bold = add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>");
  const pageIds: number[] = [];
  pages.forEach((page, index) => {
    const { stream, boxes } = pageContent(page, index + 1, pages.length);
    const content = add(`<< /Length ${Buffer.byteLength(stream, "latin1")} >>\nstream\n${stream}\nendstream`);
    const annots = boxes.map(({ link, rect }) =>
      add(`<< /Type /Annot /Subtype /Link /Rect [${rect.join(" ")}] /Border [0 0 0] /A << /S /URI /URI ${pdfString(link.uri)} >> >>`),
    );
    pageIds.push(
      add(
        `<< /Type /Page /Parent ${pagesId} 0 R /MediaBox [0 0 ${PAGE_WIDTH} ${PAGE_HEIGHT}] /Resources << /Font << /F1 ${regular} 0 R /F2 ${bold} 0 R >> >> /Contents ${content} 0 R${
          annots.length ? ` /Annots [${annots.map((id) => `${id} 0 R`).join(" ")}]` : ""
        } >>`,
      ),
    );
  });
  objects[catalog - 1] = `<< /Type /Catalog /Pages ${pagesId} 0 R >>`;
  objects[pagesId - 1] = `<< /Type /Pages /Kids [${pageIds.map((id) => `${id} 0 R`).join(" ")}] /Count ${pageIds.length} >>`;

  let text = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
  const offsets: number[] = [];
  objects.forEach((body, index) => {
    offsets.push(Buffer.byteLength(text, "latin1"));
    text += `${index + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = Buffer.byteLength(text, "latin1");
  text += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  text += offsets.map((offset) => `${String(offset).padStart(10, "0")} 00000 n \n`).join("");
  text += `trailer\n<< /Size ${objects.length + 1} /Root ${catalog} 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(text, "latin1");
}
