import js from "@eslint/js";
import tseslint from "typescript-eslint";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";

/** Refuses imports of the app root and of the folders named, which stand above `layer`. */
function above(layer, folders) {
  const root = "(^|/)App(\\.tsx)?$";
  return {
    regex: folders.length > 0 ? `(^|/)(${folders.join("|")})/|${root}` : root,
    caseSensitive: true,
    message: `The ${layer} layer may import only the layers below it.`,
  };
}

const platformFromViews = {
  regex: "(^|/)platform/",
  caseSensitive: true,
  message: "Views reach the platform only through the store's operations; records come from the shared model.",
};

const apiFromViews = {
  regex: "(^|/)api/",
  caseSensitive: true,
  message: "Views reach the library server only through the store's operations, whose answers land in the state.",
};

/** One rule per layer; tests and their helpers may reach across layers to set a scene up. */
function layers(entries) {
  return entries.map(({ files, forbidden }) => ({
    files,
    ignores: ["**/*.test.{ts,tsx}", "**/testing/**"],
    rules: { "no-restricted-imports": ["error", { patterns: forbidden }] },
  }));
}

export default tseslint.config(
  { ignores: ["**/dist/**", "build/**", "node_modules/**", "**/node_modules/**", "shell/build/**"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    languageOptions: { globals: { ...globals.node } },
    rules: {
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
    },
  },
  {
    files: ["packages/shared/src/**/*.ts", "app/src/state/**/*.ts"],
    rules: { "@typescript-eslint/no-explicit-any": "error" },
  },
  // The layers, lowest first: the shared model; the platform adapters and the API client; the
  // app's pure helpers; the state and its store; components; features; the app root. A layer
  // imports only layers below it, and views reach the platform and the server only through the store.
  ...layers([
    {
      files: ["packages/shared/src/**/*.ts"],
      forbidden: [{ regex: "^(?!\\.|zod$)", message: "The shared model is pure: it imports zod and its own modules only." }],
    },
    { files: ["app/src/platform/**/*.ts"], forbidden: [above("platform", ["api", "lib", "state", "components", "features"])] },
    { files: ["app/src/api/**/*.ts"], forbidden: [above("api", ["platform", "lib", "state", "components", "features"])] },
    { files: ["app/src/lib/**/*.ts"], forbidden: [above("lib", ["state", "components", "features"])] },
    { files: ["app/src/state/**/*.{ts,tsx}"], forbidden: [above("state", ["components", "features"])] },
    {
      files: ["app/src/components/**/*.{ts,tsx}"],
      forbidden: [above("components", ["features"]), platformFromViews, apiFromViews],
    },
    { files: ["app/src/features/**/*.{ts,tsx}"], forbidden: [above("features", []), platformFromViews, apiFromViews] },
  ]),
  {
    // Scripts the shell injects into its web views run in the page, not in Node.
    files: ["shell/src/**/*.js"],
    languageOptions: { globals: { ...globals.browser } },
  },
  {
    files: ["app/**/*.{ts,tsx}"],
    languageOptions: { globals: { ...globals.browser } },
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
    },
  },
);
