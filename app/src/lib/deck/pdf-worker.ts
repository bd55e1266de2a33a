// The renderer's worker: the stream iteration it relies on must exist before its code runs.
import "./stream-iteration.ts";
import "pdfjs-dist/build/pdf.worker.mjs";
