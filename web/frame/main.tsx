import { createRoot } from "react-dom/client";
import "./baseline.css";
import "./app.css";
import { App } from "./App";
import { chooseFontFamily } from "./fonts";

chooseFontFamily(document.documentElement, navigator.userAgent);
const root = document.getElementById("root");
if (root) createRoot(root).render(<App />);
