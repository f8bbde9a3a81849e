import js from "@eslint/js";
import tseslint from "typescript-eslint";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";

// The page's folders depend one way: model ← service, host ← features ← frame; windowed (the
// lists scrolled with the page that several features show) and plain (controls drawn by the
// stylesheet for the first screen) stand beside model. A file may import
// from its own layer and from the layers below it; a relative import that climbs into a folder
// of a higher layer, or into another feature, is refused. The workspace is the one feature that
// opens another one's screen: its recognition view shows the synthetic scene dialog.
const FEATURES = ["workspace", "catalogue", "synthetic", "updates"];
const LAYERS = [
  { folders: ["model", "windowed", "plain"], above: ["service", "host", ...FEATURES, "frame"] },
  { folders: ["service", "host"], above: [...FEATURES, "frame"] },
  ...FEATURES.map((feature) => ({
    folders: [feature],
    above: [
      ...FEATURES.filter(
        (other) => other !== feature && !(feature === "workspace" && other === "synthetic"),
      ),
      "frame",
    ],
  })),
];

/** The rules that refuse imports from `above`; `allowed` names import paths let through anyway. */
function layering({ folders, above }, allowed = "") {
  const refused = `(\\.\\./)+(${above.join("|")})(/|$)`;
  const message = `web/${folders.join(", web/")} may not import from ${above.join(", ")}: imports run model ← service/host ← features ← frame.`;
  return {
    "no-restricted-imports": [
      "error",
      { patterns: [{ regex: allowed ? `^(?!${allowed}$)${refused}` : `^${refused}`, message }] },
    ],
    // Chunks loaded on demand come through import(), which the rule above does not look at.
    "no-restricted-syntax": [
      "error",
      { selector: `ImportExpression[source.value=/^${refused.replaceAll("/", "\\/")}/]`, message },
    ],
  };
}

export default tseslint.config(
  { ignores: ["dist/**", "build/**", "build-*/**", "node_modules/**"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["**/*.{ts,tsx}"],
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    plugins: { "react-hooks": reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
      "@typescript-eslint/consistent-type-imports": "error",
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_" }],
    },
  },
  ...LAYERS.flatMap((layer) => {
    const files = layer.folders.map((folder) => `web/${folder}/**/*.{ts,tsx}`);
    // Component tests render inside the page's one widget theme.
    const tests = layer.folders.map((folder) => `web/${folder}/**/*.test.{ts,tsx}`);
    return [
      { files, rules: layering(layer) },
      { files: tests, rules: layering(layer, "(\\.\\./)+frame/theme") },
    ];
  }),
);
