import { useEffect, useState, type RefObject } from "react";
import type { BoxSize } from "../../lib/deck/layout.ts";

const NO_BOX: BoxSize = { width: 0, height: 0 };

/**
 * The element's inner size in CSS pixels, followed as it changes. 0 × 0 until it has been
 * measured: a box that has no size yet never gets a default one.
 */
export function useElementSize(ref: RefObject<HTMLElement | null>): BoxSize {
  const [box, setBox] = useState<BoxSize>(NO_BOX);
  useEffect(() => {
    const element = ref.current;
    if (!element) return;
    const measure = () => {
      const { clientWidth: width, clientHeight: height } = element;
      setBox((previous) => (previous.width === width && previous.height === height ? previous : { width, height }));
    };
    measure();
    if (typeof ResizeObserver === "undefined") {
      window.addEventListener("resize", measure);
      return () => window.removeEventListener("resize", measure);
    }
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [ref]);
  return box;
}
