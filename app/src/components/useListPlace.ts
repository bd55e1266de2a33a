import { useLayoutEffect, useState, type RefObject } from "react";

/** A list's width and where it starts on the page, the two things a window-scrolled virtual list lays out from. */
export interface ListPlace {
  width: number;
  /** From the top of the document to the list's top edge. */
  margin: number;
}

/**
 * Follows the list's place as the window, the rail or the panels above the list change size.
 * `initial` is what to draw with before the first measurement, such as where the list last was.
 */
export function useListPlace(list: RefObject<HTMLElement | null>, initial: ListPlace = { width: 0, margin: 0 }): ListPlace {
  const [place, setPlace] = useState(initial);
  useLayoutEffect(() => {
    const element = list.current;
    if (!element) return;
    const measure = () => {
      const rect = element.getBoundingClientRect();
      const next = { width: rect.width, margin: Math.round(rect.top + window.scrollY) };
      setPlace((current) => (current.width === next.width && current.margin === next.margin ? current : next));
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    if (element.parentElement) observer.observe(element.parentElement);
    return () => observer.disconnect();
  }, [list]);
  return place;
}
