import { post } from "./post.js";

const bridge = window.__NUVEL_BRIDGE__;

async function fetchAll(paths) {
  const results = [];
  for (const path of paths) {
    const response = await fetch(path);
    results.push({ path, status: response.status, type: response.headers.get("content-type"),
                   body: await response.text() });
  }
  return results;
}

bridge.receive = async (text) => {
  const message = JSON.parse(text);
  if (message.do === "echo") post({ kind: "echo", text: message.text });
  if (message.do === "fetch") post({ kind: "fetched", results: await fetchAll(message.paths) });
  if (message.do === "frame") {
    window.addEventListener("message", (event) => {
      post({ kind: "frame-done", report: String(event.data) });
    });
    const frame = document.createElement("iframe");
    frame.src = message.url;
    document.body.append(frame);
  }
  if (message.do === "frames") {
    // Where each frame's document ended up once its load had time to finish.
    const frames = message.urls.map((url) => {
      const frame = document.createElement("iframe");
      frame.src = url;
      document.body.append(frame);
      return frame;
    });
    const where = (frame) => {
      try {
        return frame.contentWindow.location.href;
      } catch (e) {
        return "cross-origin";
      }
    };
    setTimeout(() => post({ kind: "frames", hrefs: frames.map(where) }), 3000);
  }
  if (message.do === "metrics") {
    post({ kind: "metrics", innerWidth, innerHeight, devicePixelRatio, at: message.at });
  }
  if (message.do === "square") {
    const square = document.createElement("div");
    square.style.cssText = "position:fixed;left:0;top:0;width:100px;height:100px;background:#f00";
    document.body.append(square);
    requestAnimationFrame(() => requestAnimationFrame(() => post({ kind: "square" })));
  }
  if (message.do === "reload") location.reload();
  if (message.do === "session") {
    if (typeof message.value === "string") sessionStorage.setItem("probe", message.value);
    post({ kind: "session", value: sessionStorage.getItem("probe") });
  }
  if (message.do === "leave") {
    post({ kind: "opened", blocked: window.open(message.url) === null });
    location.href = message.url;
  }
};

// As the page modules do: what came before this script took the bridge over.
for (const text of bridge.takeEarly()) bridge.receive(text);

document.addEventListener("mousedown", () => post({ kind: "click" }));
post({ kind: "ready", label: bridge.label, origin: location.origin });
