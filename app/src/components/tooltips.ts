/**
 * The application's tooltips. Views keep writing `title`; this draws the text itself instead of
 * leaving it to the web view, whose own tooltip outlives the element it describes when that
 * element goes away under a still pointer (a chip that vanishes once clicked, a row that moves).
 * While the pointer is over an element, its `title` is parked in a data attribute so the native
 * tooltip never shows, and put back when the pointer leaves.
 */

const SHOW_DELAY_MS = 500;
const PARKED = "data-tooltip-title";
const GAP_PX = 8;
const EDGE_PX = 8;

export function installTooltips(doc: Document = document): () => void {
  const view = doc.defaultView;
  const bubble = doc.createElement("div");
  bubble.className = "tooltip";
  bubble.setAttribute("role", "tooltip");
  bubble.hidden = true;
  doc.body.append(bubble);

  let anchor: Element | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;

  function park(element: Element): void {
    const title = element.getAttribute("title");
    if (title === null) return;
    element.setAttribute(PARKED, title);
    element.removeAttribute("title");
    if (!bubble.hidden) bubble.textContent = title;
  }

  function show(): void {
    timer = null;
    if (!anchor?.isConnected) return hide();
    const text = anchor.getAttribute(PARKED) ?? "";
    if (text === "") return;
    bubble.textContent = text;
    bubble.hidden = false;
    place(anchor);
  }

  function place(element: Element): void {
    const box = element.getBoundingClientRect();
    const width = view?.innerWidth ?? 0;
    const height = view?.innerHeight ?? 0;
    const tip = bubble.getBoundingClientRect();
    const below = box.bottom + GAP_PX;
    const top = below + tip.height + EDGE_PX <= height ? below : Math.max(EDGE_PX, box.top - GAP_PX - tip.height);
    const centred = box.left + box.width / 2 - tip.width / 2;
    const left = Math.min(Math.max(EDGE_PX, centred), Math.max(EDGE_PX, width - tip.width - EDGE_PX));
    bubble.style.top = `${Math.round(top)}px`;
    bubble.style.left = `${Math.round(left)}px`;
  }

  function hide(): void {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    bubble.hidden = true;
    const left = anchor;
    anchor = null;
    if (left === null) return;
    const parked = left.getAttribute(PARKED);
    left.removeAttribute(PARKED);
    // A title the view set anew meanwhile is the current one.
    if (parked !== null && !left.hasAttribute("title")) left.setAttribute("title", parked);
  }

  function onOver(event: Event): void {
    const target = event.target instanceof Element ? event.target.closest(`[title], [${PARKED}]`) : null;
    if (target === anchor) return;
    hide();
    if (target === null) return;
    anchor = target;
    park(target);
    timer = setTimeout(show, SHOW_DELAY_MS);
  }

  function onOut(event: Event): void {
    const next = (event as MouseEvent).relatedTarget;
    if (anchor && !(next instanceof Node && anchor.contains(next))) hide();
  }

  // The bubble goes with its anchor: removed, hidden by a change of screen, or retitled.
  const watcher = new MutationObserver(() => {
    if (!anchor) return;
    if (!anchor.isConnected) hide();
    else park(anchor);
  });
  watcher.observe(doc.body, { childList: true, subtree: true, attributes: true, attributeFilter: ["title"] });

  const listeners: [EventTarget, string, (event: Event) => void][] = [
    [doc, "pointerover", onOver],
    [doc, "pointerout", onOut],
    [doc, "pointerdown", hide],
    [doc, "keydown", hide],
    [doc, "scroll", hide],
    ...(view ? ([[view, "blur", hide]] as [EventTarget, string, (event: Event) => void][]) : []),
  ];
  for (const [target, type, listener] of listeners) target.addEventListener(type, listener, true);

  return () => {
    hide();
    watcher.disconnect();
    for (const [target, type, listener] of listeners) target.removeEventListener(type, listener, true);
    bubble.remove();
  };
}
