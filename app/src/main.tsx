import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { LoadingScreen } from "./features/LoadingScreen.tsx";
import "./styles/index.css";

const root = document.getElementById("root");
if (!root) throw new Error("The page has no element with id root to draw the application into.");

createRoot(root).render(
  <StrictMode>
    <LoadingScreen />
  </StrictMode>,
);
