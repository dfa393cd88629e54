import { invoke, onEvent } from "./bridge.js";

// The left half of the window is empty, the right half holds the "character".
let reporting = true;
function report() {
  if (!reporting) return;
  invoke("update_hit_mask", {
    cols: 2, rows: 1, data: [0, 255], interacting: false, winX: 0, winY: 0, winW: 0, winH: 0,
  });
}

onEvent("stop-reporting", () => { reporting = false; });
document.addEventListener("mousedown", () => invoke("record_click"));
setInterval(report, 200);
report();
