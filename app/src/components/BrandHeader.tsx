/** Relative to the page, so it resolves under the shell's UI scheme and under a web server. */
export const LOGO_SRC = "brand/orvane-logo.svg";

export function BrandHeader({ caption }: { caption: string }) {
  return (
    <div className="door__brand">
      <img src={LOGO_SRC} alt="Orvane Studios" />
      <span className="eyebrow">{caption}</span>
    </div>
  );
}
