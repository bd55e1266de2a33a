// Reads the screenshots `xwd` writes: a big- or little-endian header, the window's name, a colour
// map, then the pixels. Only the true-colour layouts a modern X server produces are read.

export interface Screenshot {
  width: number;
  height: number;
  /** Red, green and blue of the pixel at (x, y), each 0–255. */
  rgb(x: number, y: number): [number, number, number];
}

function shiftOf(mask: number): number {
  let shift = 0;
  while (mask !== 0 && (mask & 1) === 0) {
    mask >>>= 1;
    shift += 1;
  }
  return shift;
}

export function readXwd(bytes: Buffer): Screenshot {
  const word = (index: number) => bytes.readUInt32BE(index * 4);
  const headerSize = word(0);
  const width = word(4);
  const height = word(5);
  const byteOrder = word(7);
  const bitsPerPixel = word(11);
  const bytesPerLine = word(12);
  const masks = [word(14), word(15), word(16)];
  const colours = word(19);
  if (bitsPerPixel !== 32 && bitsPerPixel !== 24) throw new Error(`xwd: ${bitsPerPixel} bits per pixel is not a true-colour layout this reader knows`);
  const start = headerSize + colours * 12;
  const step = bitsPerPixel / 8;
  const shifts = masks.map(shiftOf);
  return {
    width,
    height,
    rgb(x, y) {
      const at = start + y * bytesPerLine + x * step;
      const pixel = step === 4 ? (byteOrder === 0 ? bytes.readUInt32LE(at) : bytes.readUInt32BE(at)) : byteOrder === 0 ? bytes.readUIntLE(at, 3) : bytes.readUIntBE(at, 3);
      return masks.map((mask, channel) => ((pixel & mask) >>> shifts[channel]!) & 0xff) as [number, number, number];
    },
  };
}

/** The share of pixels for which `test` holds, sampled on a grid of every `stride`-th pixel. */
export function shareOf(shot: Screenshot, test: (rgb: [number, number, number]) => boolean, stride = 4): number {
  let hits = 0;
  let total = 0;
  for (let y = 0; y < shot.height; y += stride) {
    for (let x = 0; x < shot.width; x += stride) {
      total += 1;
      if (test(shot.rgb(x, y))) hits += 1;
    }
  }
  return total === 0 ? 0 : hits / total;
}

export const isBlack = ([r, g, b]: [number, number, number]) => r === 0 && g === 0 && b === 0;
export const isWhite = ([r, g, b]: [number, number, number]) => r >= 235 && g >= 235 && b >= 235;
