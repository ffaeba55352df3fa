// The browser caller's side of the door: an 80x25 terminal joined to the
// door through the WebSocket of the host that served this page, and a
// Zmodem receiver that saves the door's download as a browser download.
import { Terminal } from "@xterm/xterm";
import Zmodem from "zmodem.js/src/zmodem_browser";

// What lrzsz sends to cancel a transfer: ten CAN, then ten BS to rub them
// out of a screen that is no receiver.
const kZmodemCancel = new Uint8Array([...new Array(10).fill(0x18), ...new Array(10).fill(0x08)]);
// How long a cancelled transfer may go on before the page stops listening
// for its end: sz answers a cancel with its own at once, dsz ends a stalled
// one by itself.
const kCancelWaitMs = 5000;

const page = {
  state: document.getElementById("line-state"),
  panel: document.getElementById("download"),
  name: document.getElementById("download-name"),
  progress: document.getElementById("download-progress"),
  count: document.getElementById("download-count"),
  cancel: document.getElementById("download-cancel"),
};

const term = new Terminal({
  cols: 80,
  rows: 25,
  scrollback: 0,
  fontFamily: '"DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono", monospace',
  fontSize: 16,
  cursorBlink: false,
  // Box and block characters drawn by the terminal itself where it can,
  // so they join whatever the font.
  customGlyphs: true,
  // The PC's sixteen text colours, which the door's screens are drawn in.
  theme: {
    background: "#000000", foreground: "#aaaaaa", cursor: "#aaaaaa",
    black: "#000000", red: "#aa0000", green: "#00aa00", yellow: "#aa5500",
    blue: "#0000aa", magenta: "#aa00aa", cyan: "#00aaaa", white: "#aaaaaa",
    brightBlack: "#555555", brightRed: "#ff5555", brightGreen: "#55ff55", brightYellow: "#ffff55",
    brightBlue: "#5555ff", brightMagenta: "#ff55ff", brightCyan: "#55ffff", brightWhite: "#ffffff",
  },
});
term.open(document.getElementById("terminal"));
term.focus();
// The terminal is reachable from the console (and from the page's tests).
window.freqhavenTerminal = term;

const wsScheme = location.protocol === "https:" ? "wss:" : "ws:";
const socket = new WebSocket(`${wsScheme}//${location.host}/`, ["binary"]);
socket.binaryType = "arraybuffer";

function send(bytes) {
  if (socket.readyState === WebSocket.OPEN) socket.send(bytes);
}

// The one download under way: its session, the file's pieces and counts.
let download = null;

// Keys typed while a download runs would land in the middle of Zmodem.
const encoder = new TextEncoder();
term.onData((data) => {
  if (!download) send(encoder.encode(data));
});
term.onBinary((data) => {
  if (!download) send(Uint8Array.from(data, (c) => c.charCodeAt(0) & 255));
});

function showProgress() {
  const { name, size, received } = download;
  page.name.textContent = name ? name : "Waiting for the file…";
  page.progress.max = size > 0 ? size : 1;
  page.progress.value = size > 0 ? Math.min(received, size) : 0;
  page.count.textContent = size > 0 ? `${received} of ${size} bytes` : `${received} bytes`;
}

function endDownload(text) {
  if (!download) return;
  clearTimeout(download.cancelTimer);
  download = null;
  page.panel.hidden = true;
  page.state.textContent = text;
  term.focus();
}

function saveFile(pieces, name) {
  const url = URL.createObjectURL(new Blob(pieces, { type: "application/octet-stream" }));
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  link.style.display = "none";
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

function takeOffer(xfer) {
  const details = xfer.get_details();
  if (download.cancelling) {
    xfer.skip();
    return;
  }
  download.name = details.name;
  download.size = details.size || 0;
  download.received = 0;
  const pieces = [];
  xfer.on("input", (payload) => {
    download.received += payload.length;
    if (!download.cancelling) pieces.push(new Uint8Array(payload));
    showProgress();
  });
  showProgress();
  xfer.accept().then(() => {
    if (!download || download.cancelling) return;
    saveFile(pieces, details.name);
    page.state.textContent = `Saved ${details.name} (${download.received} bytes).`;
  });
}

function startDownload(session) {
  download = { session, name: "", size: 0, received: 0, cancelling: false, cancelTimer: 0 };
  page.panel.hidden = false;
  page.cancel.disabled = false;
  page.state.textContent = "Receiving a download (Zmodem)…";
  showProgress();
  session.on("offer", takeOffer);
  session.on("session_end", () => {
    if (!download || download.session !== session) return;
    endDownload(download.cancelling ? "Download cancelled." : page.state.textContent);
  });
  session.start();
}

page.cancel.addEventListener("click", () => {
  if (!download || download.cancelling) return;
  download.cancelling = true;
  page.cancel.disabled = true;
  page.state.textContent = "Cancelling the download…";
  // The session goes on reading until sz's own cancel comes back, so what
  // was under way never reaches the screen.
  send(kZmodemCancel);
  const session = download.session;
  download.cancelTimer = setTimeout(() => {
    try {
      session.abort();
    } catch (e) {
      // already over
    }
    endDownload("Download cancelled.");
  }, kCancelWaitMs);
});

const sentry = new Zmodem.Sentry({
  to_terminal: (octets) => term.write(new Uint8Array(octets)),
  sender: (octets) => {
    // Once cancelled, the receiver says nothing more: its headers end in CR,
    // which the door, back at its pause, would take for Enter.
    if (download && download.cancelling) return;
    send(new Uint8Array(octets));
  },
  on_detect: (detection) => {
    if (detection.get_session_role() !== "receive" || download) {
      detection.deny();
      return;
    }
    startDownload(detection.confirm());
  },
  on_retract: () => {},
});

// After a cancel (either side's) the bytes behind the CAN run are the door's
// again; the CAN and BS bytes themselves are left out.
function afterCancel(bytes) {
  let end = bytes.lastIndexOf(0x18);
  if (end < 0) return bytes.subarray(0, 0);
  end += 1;
  while (end < bytes.length && (bytes[end] === 0x18 || bytes[end] === 0x08)) end += 1;
  return bytes.subarray(end);
}

socket.addEventListener("open", () => {
  page.state.textContent = "Connected.";
});
socket.addEventListener("message", (event) => {
  const bytes = new Uint8Array(event.data);
  try {
    sentry.consume(event.data);
  } catch (e) {
    // The sender cancelled (sz answering the caller's cancel, or dsz ending
    // a stalled transfer), or the stream was no Zmodem the receiver knows.
    const cancelled = download && download.cancelling;
    endDownload(cancelled ? "Download cancelled." : "The download was broken off.");
    term.write(afterCancel(bytes));
  }
});
socket.addEventListener("close", () => {
  endDownload("");
  page.state.textContent = "The door hung up. Reload the page to call again.";
  term.options.disableStdin = true;
});
socket.addEventListener("error", () => {
  page.state.textContent = "The door could not be reached.";
});
