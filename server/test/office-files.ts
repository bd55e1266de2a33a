// Office files built byte by byte for the conversion tests, so no binary fixture is committed.
import { constants, crc32, createDeflateRaw, deflateRawSync, deflateSync } from "node:zlib";

/** An entry's bytes as stored: either plain, or a raw deflate stream with the sizes it inflates to. */
export interface ZipEntry {
  name: string;
  data?: Buffer | string;
  inflating?: { deflated: Buffer; size: number; crc: number };
}

/** A zip archive; the first entry is stored uncompressed (an OpenDocument's `mimetype` must be). */
export function zip(entries: readonly ZipEntry[]): Buffer {
  const locals: Buffer[] = [];
  const central: Buffer[] = [];
  let offset = 0;
  entries.forEach((entry, index) => {
    const name = Buffer.from(entry.name, "utf8");
    const plain = entry.data === undefined ? null : Buffer.from(entry.data);
    const stored = index === 0 && plain !== null;
    const body = entry.inflating?.deflated ?? (stored ? plain! : deflateRawSync(plain!));
    const size = entry.inflating?.size ?? plain!.length;
    const crc = entry.inflating?.crc ?? crc32(plain!);
    const method = stored ? 0 : 8;
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(method, 8);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(body.length, 18);
    local.writeUInt32LE(size, 22);
    local.writeUInt16LE(name.length, 26);
    const record = Buffer.alloc(46);
    record.writeUInt32LE(0x02014b50, 0);
    record.writeUInt16LE(20, 4);
    record.writeUInt16LE(20, 6);
    record.writeUInt16LE(method, 10);
    record.writeUInt32LE(crc, 16);
    record.writeUInt32LE(body.length, 20);
    record.writeUInt32LE(size, 24);
    record.writeUInt16LE(name.length, 28);
    record.writeUInt32LE(offset, 42);
    locals.push(local, name, body);
    central.push(record, name);
    offset += local.length + name.length + body.length;
  });
  const directory = Buffer.concat(central);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

/** A plain-coloured PNG of the given size. */
export function png(width: number, height: number, rgb: [number, number, number]): Buffer {
  const chunk = (type: string, data: Buffer) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const typed = Buffer.concat([Buffer.from(type, "latin1"), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(typed));
    return Buffer.concat([length, typed, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.writeUInt8(8, 8);
  header.writeUInt8(2, 9);
  const row = Buffer.concat([Buffer.from([0]), Buffer.from(Array.from({ length: width }, () => rgb).flat())]);
  const pixels = Buffer.concat(Array.from({ length: height }, () => row));
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", header), chunk("IDAT", deflateSync(pixels)), chunk("IEND", Buffer.alloc(0))]);
}

function flush(deflater: ReturnType<typeof createDeflateRaw>, data: Buffer, kind: number): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    const out: Buffer[] = [];
    const collect = (chunk: Buffer) => out.push(chunk);
    deflater.on("data", collect);
    deflater.once("error", reject);
    const done = () => {
      deflater.off("data", collect);
      resolve(Buffer.concat(out));
    };
    if (kind === constants.Z_FINISH) {
      deflater.once("end", done);
      deflater.end(data);
    } else {
      deflater.write(data);
      deflater.flush(kind, done);
    }
  });
}

/**
 * `prefix`, then `repeats` MiB of one letter, then `suffix`, as a deflate stream of a few KiB: one
 * flushed block of the letter decodes the same after any run of it, so it is simply repeated.
 */
export async function inflatingText(prefix: string, repeats: number, suffix: string): Promise<NonNullable<ZipEntry["inflating"]>> {
  const letters = Buffer.alloc(1024 * 1024, "a");
  const deflater = createDeflateRaw();
  const head = await flush(deflater, Buffer.concat([Buffer.from(prefix), letters]), constants.Z_SYNC_FLUSH);
  const middle = await flush(deflater, letters, constants.Z_SYNC_FLUSH);
  const tail = await flush(deflater, Buffer.from(suffix), constants.Z_FINISH);
  let crc = crc32(Buffer.concat([Buffer.from(prefix), letters]));
  for (let n = 1; n < repeats; n += 1) crc = crc32(letters, crc);
  crc = crc32(Buffer.from(suffix), crc);
  return {
    deflated: Buffer.concat([head, ...Array.from({ length: repeats - 1 }, () => middle), tail]),
    size: Buffer.byteLength(prefix) + repeats * letters.length + Buffer.byteLength(suffix),
    crc,
  };
}

const ODP_NAMESPACES =
  'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" ' +
  'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" ' +
  'xmlns:xlink="http://www.w3.org/1999/xlink" office:version="1.3"';

const ODP_MANIFEST = `<?xml version="1.0" encoding="UTF-8"?>
<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.3">
<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.presentation"/>
<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>
</manifest:manifest>`;

/** The parts of an OpenDocument presentation around its pages. */
export const ODP_CONTENT = {
  prefix: `<?xml version="1.0" encoding="UTF-8"?><office:document-content ${ODP_NAMESPACES}><office:body><office:presentation>`,
  suffix: "</office:presentation></office:body></office:document-content>",
};

export function odp(content: ZipEntry["inflating"] | string): Buffer {
  return zip([
    { name: "mimetype", data: "application/vnd.oasis.opendocument.presentation" },
    { name: "META-INF/manifest.xml", data: ODP_MANIFEST },
    typeof content === "string" ? { name: "content.xml", data: content } : { name: "content.xml", inflating: content },
  ]);
}

/** One page per entry: a line of text, and each address drawn as a linked (not embedded) image. */
export function odpPages(pages: readonly { text: string; linkedImages: readonly string[] }[]): string {
  const body = pages
    .map(
      (page, index) =>
        `<draw:page draw:name="p${index + 1}"><draw:frame svg:x="2cm" svg:y="1cm" svg:width="20cm" svg:height="3cm"><draw:text-box><text:p>${page.text}</text:p></draw:text-box></draw:frame>` +
        page.linkedImages
          .map(
            (address, n) =>
              `<draw:frame svg:x="${2 + n * 8}cm" svg:y="6cm" svg:width="6cm" svg:height="6cm"><draw:image xlink:href="${address}" xlink:type="simple" xlink:show="embed" xlink:actuate="onLoad"/></draw:frame>`,
          )
          .join("") +
        "</draw:page>",
    )
    .join("");
  return `${ODP_CONTENT.prefix}${body}${ODP_CONTENT.suffix}`;
}

const P = 'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"';
const REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const rels = (items: readonly { id: string; type: string; target: string; external?: boolean }[]) =>
  `<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${items
    .map((item) => `<Relationship Id="${item.id}" Type="${REL}/${item.type}" Target="${item.target}"${item.external ? ' TargetMode="External"' : ""}/>`)
    .join("")}</Relationships>`;
const EMPTY_TREE = '<p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/></p:spTree></p:cSld>';

/**
 * A one-slide PowerPoint file with a line of text and, for each address, a picture whose image
 * is an external link rather than a part of the file.
 */
export function pptxWithLinkedPictures(text: string, addresses: readonly string[]): Buffer {
  const pictures = addresses
    .map(
      (_, n) =>
        `<p:pic><p:nvPicPr><p:cNvPr id="${10 + n}" name="Linked ${n}"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>` +
        `<p:blipFill><a:blip r:link="rLink${n}"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>` +
        `<p:spPr><a:xfrm><a:off x="${914400 + n * 2743200}" y="2286000"/><a:ext cx="2286000" cy="2286000"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr></p:pic>`,
    )
    .join("");
  const slide =
    `<?xml version="1.0" encoding="UTF-8" standalone="yes"?><p:sld ${P}><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>` +
    `<p:sp><p:nvSpPr><p:cNvPr id="2" name="Text"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x="914400" y="457200"/><a:ext cx="7315200" cy="914400"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></p:spPr>` +
    `<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US"/><a:t>${text}</a:t></a:r></a:p></p:txBody></p:sp>${pictures}</p:spTree></p:cSld></p:sld>`;
  const contentTypes =
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>' +
    '<Override PartName="/ppt/presentation.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"/>' +
    '<Override PartName="/ppt/slides/slide1.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.slide+xml"/>' +
    '<Override PartName="/ppt/slideMasters/slideMaster1.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml"/>' +
    '<Override PartName="/ppt/slideLayouts/slideLayout1.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml"/>' +
    '<Override PartName="/ppt/theme/theme1.xml" ContentType="application/vnd.openxmlformats-officedocument.theme+xml"/></Types>';
  const theme =
    `<?xml version="1.0" encoding="UTF-8" standalone="yes"?><a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="Plain"><a:themeElements>` +
    `<a:clrScheme name="Plain"><a:dk1><a:srgbClr val="000000"/></a:dk1><a:lt1><a:srgbClr val="FFFFFF"/></a:lt1><a:dk2><a:srgbClr val="000000"/></a:dk2><a:lt2><a:srgbClr val="FFFFFF"/></a:lt2>` +
    ["accent1", "accent2", "accent3", "accent4", "accent5", "accent6", "hlink", "folHlink"].map((name) => `<a:${name}><a:srgbClr val="336699"/></a:${name}>`).join("") +
    `</a:clrScheme><a:fontScheme name="Plain"><a:majorFont><a:latin typeface="Arial"/><a:ea typeface=""/><a:cs typeface=""/></a:majorFont><a:minorFont><a:latin typeface="Arial"/><a:ea typeface=""/><a:cs typeface=""/></a:minorFont></a:fontScheme>` +
    `<a:fmtScheme name="Plain"><a:fillStyleLst>${'<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>'.repeat(3)}</a:fillStyleLst><a:lnStyleLst>${'<a:ln w="9525"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln>'.repeat(3)}</a:lnStyleLst>` +
    `<a:effectStyleLst>${"<a:effectStyle><a:effectLst/></a:effectStyle>".repeat(3)}</a:effectStyleLst><a:bgFillStyleLst>${'<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>'.repeat(3)}</a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>`;
  return zip([
    { name: "[Content_Types].xml", data: contentTypes },
    { name: "_rels/.rels", data: rels([{ id: "rId1", type: "officeDocument", target: "ppt/presentation.xml" }]) },
    {
      name: "ppt/presentation.xml",
      data: `<?xml version="1.0" encoding="UTF-8" standalone="yes"?><p:presentation ${P}><p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/></p:sldMasterIdLst><p:sldIdLst><p:sldId id="256" r:id="rId2"/></p:sldIdLst><p:sldSz cx="9144000" cy="6858000"/><p:notesSz cx="6858000" cy="9144000"/></p:presentation>`,
    },
    {
      name: "ppt/_rels/presentation.xml.rels",
      data: rels([
        { id: "rId1", type: "slideMaster", target: "slideMasters/slideMaster1.xml" },
        { id: "rId2", type: "slide", target: "slides/slide1.xml" },
        { id: "rId3", type: "theme", target: "theme/theme1.xml" },
      ]),
    },
    {
      name: "ppt/slideMasters/slideMaster1.xml",
      data: `<?xml version="1.0" encoding="UTF-8" standalone="yes"?><p:sldMaster ${P}>${EMPTY_TREE}<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink"/><p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="rId1"/></p:sldLayoutIdLst></p:sldMaster>`,
    },
    {
      name: "ppt/slideMasters/_rels/slideMaster1.xml.rels",
      data: rels([
        { id: "rId1", type: "slideLayout", target: "../slideLayouts/slideLayout1.xml" },
        { id: "rId2", type: "theme", target: "../theme/theme1.xml" },
      ]),
    },
    { name: "ppt/slideLayouts/slideLayout1.xml", data: `<?xml version="1.0" encoding="UTF-8" standalone="yes"?><p:sldLayout ${P}>${EMPTY_TREE}</p:sldLayout>` },
    { name: "ppt/slideLayouts/_rels/slideLayout1.xml.rels", data: rels([{ id: "rId1", type: "slideMaster", target: "../slideMasters/slideMaster1.xml" }]) },
    { name: "ppt/theme/theme1.xml", data: theme },
    { name: "ppt/slides/slide1.xml", data: slide },
    {
      name: "ppt/slides/_rels/slide1.xml.rels",
      data: rels([
        { id: "rId1", type: "slideLayout", target: "../slideLayouts/slideLayout1.xml" },
        ...addresses.map((address, n) => ({ id: `rLink${n}`, type: "image", target: address, external: true })),
      ]),
    },
  ]);
}
