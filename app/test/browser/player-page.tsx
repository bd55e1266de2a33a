import { createRoot } from "react-dom/client";
import "../../src/styles/index.css";
import { StagePlayer } from "../../src/features/player/StagePlayer.tsx";
import { StageVideo } from "../../src/features/player/StageVideo.tsx";

// Mounts one player view on a Stage-sized area and records what it reports, for the browser
// tests to drive through `window.playerPage`.

export interface PlayerPage {
  assetErrors: (string | null)[];
  closed: number;
  showVideo(url: string, cueInMs: number | null): void;
  showLink(url: string): void;
}

const stage = document.getElementById("root")!;
Object.assign(stage.style, { position: "relative", width: "100vw", height: "100vh", background: "#000" });
const root = createRoot(stage);
const page: PlayerPage = {
  assetErrors: [],
  closed: 0,
  showVideo(url, cueInMs) {
    root.render(<StageVideo url={url} cueInMs={cueInMs} onAssetError={(message) => page.assetErrors.push(message)} />);
  },
  showLink(url) {
    root.render(<StagePlayer url={url} onClose={() => (page.closed += 1)} />);
  },
};
Object.assign(window, { playerPage: page });
