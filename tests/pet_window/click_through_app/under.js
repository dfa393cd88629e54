import { invoke } from "./bridge.js";

document.addEventListener("mousedown", () => invoke("record_click"));
invoke("page_ready");
