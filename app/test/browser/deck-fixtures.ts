// Small PDFs written at test time, so no binary fixture is kept in the repository.

export interface FixtureLink {
  /** PDF space: x1 y1 x2 y2 from the bottom-left corner. */
  rect: [number, number, number, number];
  url: string;
}

export interface FixturePage {
  width: number;
  height: number;
  /** Fill colour, red green blue from 0 to 1: a drawn page is told apart from a blank one. */
  color: [number, number, number];
  links?: FixtureLink[];
}

function pdfString(text: string): string {
  return `(${text.replace(/[\\()]/g, (c) => `\\${c}`)})`;
}

/** A PDF with a correct cross-reference table; each page filled with its colour. */
export function buildPdf(pages: readonly FixturePage[]): Buffer {
  const objects: string[] = ["<< /Type /Catalog /Pages 2 0 R >>", ""];
  const pageIds: number[] = [];
  for (const page of pages) {
    const paint = `${page.color.join(" ")} rg 0 0 ${page.width} ${page.height} re f`;
    objects.push(`<< /Length ${paint.length} >>\nstream\n${paint}\nendstream`);
    const contentId = objects.length;
    const annotationIds = (page.links ?? []).map((link) => {
      objects.push(
        `<< /Type /Annot /Subtype /Link /Rect [${link.rect.join(" ")}] /Border [0 0 0] ` +
          `/A << /S /URI /URI ${pdfString(link.url)} >> >>`,
      );
      return objects.length;
    });
    const annots = annotationIds.length ? ` /Annots [${annotationIds.map((id) => `${id} 0 R`).join(" ")}]` : "";
    objects.push(
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${page.width} ${page.height}] /Contents ${contentId} 0 R${annots} >>`,
    );
    pageIds.push(objects.length);
  }
  objects[1] = `<< /Type /Pages /Kids [${pageIds.map((id) => `${id} 0 R`).join(" ")}] /Count ${pageIds.length} >>`;

  let body = "%PDF-1.4\n";
  const offsets = objects.map((object, index) => {
    const offset = Buffer.byteLength(body, "latin1");
    body += `${index + 1} 0 obj\n${object}\nendobj\n`;
    return offset;
  });
  const xref = Buffer.byteLength(body, "latin1");
  body += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  body += offsets.map((offset) => `${String(offset).padStart(10, "0")} 00000 n \n`).join("");
  body += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(body, "latin1");
}

export const RED: FixturePage["color"] = [1, 0, 0];
export const GREEN: FixturePage["color"] = [0, 1, 0];
export const BLUE: FixturePage["color"] = [0, 0, 1];

/** Widescreen pages, one colour each. */
export function colouredDeck(colors: readonly FixturePage["color"][], links: FixtureLink[] = []): Buffer {
  return buildPdf(colors.map((color, index) => ({ width: 640, height: 360, color, links: index === 0 ? links : [] })));
}
