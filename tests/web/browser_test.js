// A browser caller through the real way in: Debian's chromium, headless,
// driven by puppeteer-core, on the built page that the real websockify
// serves and joins to the real door (web_host.py lays them out as the
// package's units do).
//
//   node browser_test.js BUILD_DIR SOURCE_DIR CASE
//
// CASE is one of the cases below. The browser is chromium on PATH, or the
// program FREQHAVEN_TEST_CHROMIUM names; one that cannot start fails the
// case with the reason.
"use strict";

const assert = require("node:assert/strict");
const { spawn, spawnSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const readline = require("node:readline");
const { createRequire } = require("node:module");

const [buildDir, sourceDir, caseName] = process.argv.slice(2).map((a, i) => (i < 2 ? path.resolve(a) : a));
const puppeteer = createRequire(path.join(buildDir, "web", "package.json"))("puppeteer-core");

const kPressReturn = "H i t   R e t u r n   T o   C o n t i n u e";
const kMenuBox = [
  "                       ╔══════════════════════════════╗",
  "                       ║     Freqhaven v1.00 Menu     ║",
  "                       ╟──────────────────────────────╢",
];
// How long the door's download may stand still (FREQHAVEN_DSZ_STALL_SECONDS).
const kStallSeconds = 5;

function findChromium() {
  const named = process.env.FREQHAVEN_TEST_CHROMIUM;
  if (named) return named;
  for (const dir of (process.env.PATH || "").split(":")) {
    for (const name of ["chromium", "chromium-browser"]) {
      const candidate = path.join(dir || ".", name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch (e) {
        // not here
      }
    }
  }
  throw new Error("cannot start the browser: no chromium on PATH and FREQHAVEN_TEST_CHROMIUM is not set " +
                  "(scripts/install_deps.sh installs Debian's chromium)");
}

async function startBrowser(profile, extraArgs) {
  const executablePath = findChromium();
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                `--user-data-dir=${profile}`, "--window-size=900,760"];
  // Chromium will not start as root inside its sandbox.
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  args.push(...extraArgs);
  try {
    return await puppeteer.launch({ executablePath, args, headless: true, timeout: 30000 });
  } catch (e) {
    throw new Error(`cannot start the browser ${executablePath}: ${e.message}`);
  }
}

// A node directory: the example configuration and a database.
function makeNode(database) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "freqhaven-web-"));
  fs.copyFileSync(path.join(sourceDir, "examples", "freqhaven.cfg"), path.join(dir, "freqhaven.cfg"));
  if (database === undefined) {
    fs.copyFileSync(path.join(sourceDir, "examples", "FREQHAVEN.DAT"), path.join(dir, "FREQHAVEN.DAT"));
  } else {
    fs.writeFileSync(path.join(dir, "FREQHAVEN.DAT"), database);
  }
  return dir;
}

// web_host.py and the events it reports.
class Host {
  constructor(node, env, mode) {
    this.events = [];
    this.waiters = [];
    this.process = spawn("/usr/bin/python3", [path.join(sourceDir, "tests", "web", "web_host.py"), buildDir, node,
                                                  ...(mode ? [mode] : [])],
                         { env: { ...process.env, ...env }, stdio: ["pipe", "pipe", "inherit"] });
    readline.createInterface({ input: this.process.stdout }).on("line", (line) => {
      this.events.push(JSON.parse(line));
      for (const waiter of this.waiters.splice(0)) waiter();
    });
  }

  async waitFor(what, predicate, ms) {
    const deadline = Date.now() + ms;
    for (;;) {
      const found = this.events.find(predicate);
      if (found) return found;
      const left = deadline - Date.now();
      if (left <= 0) throw new Error(`the host never reported ${what}: ${JSON.stringify(this.events)}`);
      await new Promise((resolve) => {
        const timer = setTimeout(resolve, left);
        this.waiters.push(() => { clearTimeout(timer); resolve(); });
      });
    }
  }

  async port() {
    return (await this.waitFor("its port", (e) => "port" in e, 10000)).port;
  }

  // The one door's exit status.
  async doorStatus(ms) {
    return (await this.waitFor("a door's end", (e) => "status" in e, ms)).status;
  }

  stop() {
    this.process.stdin.end();
    return new Promise((resolve) => this.process.on("exit", resolve));
  }
}

// The 25 rows of the page's terminal.
function screenRows(page) {
  return page.evaluate(() => {
    const buffer = window.freqhavenTerminal.buffer.active;
    const rows = [];
    for (let i = 0; i < 25; ++i) {
      const line = buffer.getLine(buffer.viewportY + i);
      rows.push(line ? line.translateToString(true) : "");
    }
    return rows;
  });
}

async function waitForScreen(page, text, ms = 15000) {
  try {
    await page.waitForFunction((wanted) => {
      const buffer = window.freqhavenTerminal.buffer.active;
      for (let i = 0; i < 25; ++i) {
        const line = buffer.getLine(buffer.viewportY + i);
        if (line && line.translateToString(true).includes(wanted)) return true;
      }
      return false;
    }, { timeout: ms, polling: 50 }, text);
  } catch (e) {
    throw new Error(`the page never showed ${JSON.stringify(text)}; it shows:\n${(await screenRows(page)).join("\n")}`);
  }
}

// A line typed on the page's terminal, ended by Enter.
async function enter(page, text) {
  if (text) await page.keyboard.type(text, { delay: 5 });
  await page.keyboard.press("Enter");
}

// Whether a session still holds node 1's lock.
function nodeHeld(node) {
  const result = spawnSync("flock", ["-n", "-E", "99", path.join(node, "NODE1.LCK"), "true"]);
  if (result.error) throw result.error;
  return result.status === 99;
}

function activityLog(node) {
  return fs.readFileSync(path.join(node, "FREQHAVEN.LOG"), "latin1");
}

// A host that reports no door's end: the activity log, once it tells that
// a caller left (status 0) and a later one hung up (status 3).
async function leftThenHungUp(node) {
  const deadline = Date.now() + 10000;
  while (!/leave status 3/.test(activityLog(node)) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
  const log = activityLog(node);
  assert.match(log, / node 1 Web Caller leave status 0 \(the caller left\)\n[^]* node 1 Web Caller leave status 3 \(carrier lost\)\n/);
  // The door writes its last line just before it ends.
  while (nodeHeld(node) && Date.now() < deadline + 5000) await new Promise((r) => setTimeout(r, 100));
  assert.equal(nodeHeld(node), false, "the door that hung up still holds node 1");
  return log;
}

// Calls the door from a new page: the name asked, the title screen, its pause.
async function callIn(browser, port, scheme = "http") {
  const page = await browser.newPage();
  await page.goto(`${scheme}://127.0.0.1:${port}/`, { waitUntil: "load" });
  await page.click("#terminal");
  await waitForScreen(page, "Your name:");
  await enter(page, "Web Caller");
  await waitForScreen(page, kPressReturn);
  return page;
}

async function toMenu(page) {
  await enter(page, "");
  await waitForScreen(page, "Enter Choice:");
}

// Choice 5: the thanks screen and its pause, then the goodbye screen; the
// door ends and the page's line closes.
async function leave(page, host) {
  await enter(page, "5");
  await waitForScreen(page, "for using Freqhaven v1.00");
  await waitForScreen(page, kPressReturn);
  await enter(page, "");
  await waitForScreen(page, "Thanks for calling. Goodbye!");
  if (host) assert.equal(await host.doorStatus(20000), 0);
  await page.waitForFunction(() => document.getElementById("line-state").textContent.includes("hung up"),
                             { timeout: 10000 });
}

const cases = {
  // The title and the menu with their box and block characters as the
  // door draws them; the charset probe chose UTF-8 for the page.
  async titleAndMenu({ browser, host, node }) {
    const page = await callIn(browser, await host.port());
    const title = await screenRows(page);
    assert.ok(title.some((r) => r === "   ██████  █████▄  ██████  ▄████▄  ██  ██  ▄████▄  ██  ██  ██████  ██▄  ██"),
              title.join("\n"));
    assert.ok(title.some((r) => r.startsWith("                     ╔═════╤══════════════════╤══╤╤╤╤╤╤╤╤╤╗")),
              title.join("\n"));
    await toMenu(page);
    const menu = await screenRows(page);
    const top = menu.indexOf(kMenuBox[0]);
    assert.notEqual(top, -1, menu.join("\n"));
    assert.deepEqual(menu.slice(top, top + 3), kMenuBox);
    assert.ok(menu.includes("                       ║  5) Log off                  ║"), menu.join("\n"));
    assert.ok(menu.includes("                       ╚══════════════════════════════╝"), menu.join("\n"));
    assert.match(activityLog(node), / node 1 Web Caller enter standalone line fd:0 .*charset utf8/);
    await leave(page, host);
  },

  // A whole session: a range listed, a record added that lands in the
  // database, and the caller leaves.
  async wholeSession({ browser, host, node }) {
    const page = await callIn(browser, await host.port());
    await toMenu(page);
    await enter(page, "1");
    await waitForScreen(page, "Enter Choice:");
    await enter(page, "5");
    await waitForScreen(page, "Freq          Description");
    const listing = (await screenRows(page)).join("\n");
    await waitForScreen(page, kPressReturn);
    assert.match(listing, /46\d\.\d+/, listing);
    await enter(page, "");
    await waitForScreen(page, "Enter Choice:");
    await enter(page, "Q");
    await waitForScreen(page, "Freqhaven v1.00 Menu");
    await enter(page, "2");
    await waitForScreen(page, "Frequency:");
    await enter(page, "462.7250");
    await waitForScreen(page, "Description:");
    await enter(page, "Web café test");
    await waitForScreen(page, "Enter Choice:");
    await leave(page, host);
    const database = fs.readFileSync(path.join(node, "FREQHAVEN.DAT"), "latin1");
    // Descriptions are kept in capitals; the é typed in UTF-8 is code page 437's byte 130.
    assert.ok(database.endsWith('"462.7250","WEB CAF\x82 TEST"\r\n'), JSON.stringify(database.slice(-80)));
    assert.match(activityLog(node), /list 400-500 MHz/);
    assert.equal(nodeHeld(node), false);
  },

  // A Zmodem download saved by the browser under sz's name, byte for byte.
  zmodemDownload: Object.assign(async ({ browser, host, node, profile }) => {
    const { page, saved } = await zmodemCaller(browser, await host.port(), profile);
    await page.waitForFunction(() => document.getElementById("line-state").textContent.startsWith("Saved "),
                               { timeout: 60000 });
    const database = fs.readFileSync(path.join(node, "FREQHAVEN.DAT"));
    assert.ok((await savedFile(saved, "FREQHAVEN.DAT")).equals(database), "the saved file differs from the database");
    await waitForScreen(page, kPressReturn);
    assert.match(activityLog(node), new RegExp(`download Zmodem FREQHAVEN.DAT ${database.length} bytes dsz status 0`));
    await enter(page, "");
    await waitForScreen(page, "Enter Choice:");
    await leave(page, host);
  }, { database: everyByteDatabase(400) }),

  // The page's cancel mid-transfer: sz stops on it, dsz and sz are gone
  // within the stall bound, the door is back at its pause, nothing is saved,
  // and the caller goes on.
  zmodemCancel: Object.assign(async ({ browser, host, node, profile }) => {
    const { page, saved } = await zmodemCaller(browser, await host.port(), profile);
    await page.waitForFunction(() => document.getElementById("download-progress").value > 65536,
                               { timeout: 60000, polling: 20 });
    assert.notDeepEqual(transferProcesses(node), []);
    const cancelled = Date.now();
    await page.click("#download-cancel");
    // The door has its line back once dsz and sz are gone; the page may take
    // longer, reading what was already on its way.
    while (transferProcesses(node).length && Date.now() - cancelled < kStallSeconds * 1000) {
      await new Promise((r) => setTimeout(r, 20));
    }
    const freed = Date.now() - cancelled;
    console.log(`dsz and sz gone ${freed} ms after the cancel`);
    assert.deepEqual(transferProcesses(node), [], `dsz and sz still there ${freed} ms after the cancel`);
    await waitForScreen(page, kPressReturn, 30000);
    await page.waitForFunction(() => document.getElementById("download").hidden, { timeout: 10000 });
    assert.deepEqual(fs.readdirSync(saved), []);
    // sz's own exit on the receiver's cancel (lrzsz's 0200), not dsz ending a stall.
    assert.match(activityLog(node), /download Zmodem FREQHAVEN.DAT \d+ bytes dsz status 128\n/);
    await enter(page, "");
    await waitForScreen(page, "Enter Choice:");
    await leave(page, host);
    assert.equal(nodeHeld(node), false);
  }, { database: everyByteDatabase(100000) }),

  // The README's recipe without systemd (websockify on its port, socat
  // starting the doors): a download saved byte for byte, the caller leaves,
  // and a second caller who closes the page hangs up.
  withoutSystemd: Object.assign(async ({ browser, host, node, profile }) => {
    const port = await host.port();
    const { page, saved } = await zmodemCaller(browser, port, profile);
    await page.waitForFunction(() => document.getElementById("line-state").textContent.startsWith("Saved "),
                               { timeout: 60000 });
    await waitForScreen(page, kPressReturn);
    assert.ok((await savedFile(saved, "FREQHAVEN.DAT")).equals(fs.readFileSync(path.join(node, "FREQHAVEN.DAT"))),
              "the saved file differs from the database");
    await enter(page, "");
    await waitForScreen(page, "Enter Choice:");
    await leave(page, null);
    const next = await callIn(browser, port);
    await toMenu(next);
    await next.close();
    const log = await leftThenHungUp(node);
    assert.match(log, / node 1 Web Caller enter standalone line fd:0 .*charset utf8\n/);
  }, { host: "socat", database: everyByteDatabase(50) }),

  // The README's inetd lines (websockify taking inetd's listening socket,
  // the doors on a loopback port): a session, and a closed page hangs up.
  inetdLines: Object.assign(async ({ browser, host, node }) => {
    const port = await host.port();
    const page = await callIn(browser, port);
    await toMenu(page);
    await leave(page, null);
    const next = await callIn(browser, port);
    await next.close();
    await leftThenHungUp(node);
  }, { host: "inetd" }),

  // TLS through websockify's --cert and --key: the page from https:// joins
  // the door by wss://, and the session runs as ever.
  tls: Object.assign(async ({ browser, host, node }) => {
    const port = await host.port();
    const page = await callIn(browser, port, "https");
    assert.equal(await page.evaluate(() => location.protocol), "https:");
    await toMenu(page);
    assert.match(fs.readFileSync(path.join(node, "websockify.log"), "latin1"), /SSL\/TLS \(wss:\/\/\) WebSocket connection/);
    await leave(page, host);
  }, { host: "tls" }),

  // Not a test: the README's picture of the page at the title screen, to
  // the file FREQHAVEN_SCREENSHOT names (docs/capture_browser.sh).
  screenshot: async ({ browser, host }) => {
    const page = await callIn(browser, await host.port());
    await page.setViewport({ width: 860, height: 640 });
    await page.screenshot({ path: process.env.FREQHAVEN_SCREENSHOT });
    await toMenu(page);
    await leave(page, host);
  },

  // Closing the page is a hang-up: the door ends with status 3 and node 1
  // (the only one, which turned a second caller away) takes the next one.
  closedPage: async ({ browser, host, node }) => {
    const page = await callIn(browser, await host.port());
    await toMenu(page);
    assert.equal(nodeHeld(node), true);
    // The only node is taken: a second caller gets the busy line.
    const busy = await browser.newPage();
    await busy.goto(`http://127.0.0.1:${await host.port()}/`, { waitUntil: "load" });
    await waitForScreen(busy, "Sorry, every node is busy. Please call again later.");
    assert.equal(await host.doorStatus(10000), 8);
    await busy.close();
    host.events = host.events.filter((e) => !("status" in e));
    await page.close();
    assert.equal(await host.doorStatus(10000), 3);
    assert.equal(nodeHeld(node), false);
    assert.match(activityLog(node), / node 1 Web Caller carrier-lost\n.* node 1 Web Caller leave status 3 \(carrier lost\)/);
    const next = await callIn(browser, await host.port());
    await toMenu(next);
  },
};

// A database holding every byte value: descriptions with every byte but the
// double quote, CR and LF, which the records themselves hold; `copies`
// times over.
function everyByteDatabase(copies) {
  const records = [];
  const plain = [];
  for (let b = 0; b < 256; ++b) if (b !== 0x22 && b !== 0x0d && b !== 0x0a) plain.push(b);
  for (let i = 0; i < copies; ++i) {
    records.push(Buffer.from(`"${100 + (i % 800)}.${i % 10000}","`, "latin1"), Buffer.from(plain),
                 Buffer.from('"\r\n', "latin1"));
  }
  return Buffer.concat(records);
}

// A caller whose browser saves downloads in `saved` under the profile, at
// the door's download menu: choice 3, then Zmodem.
async function zmodemCaller(browser, port, profile) {
  const saved = path.join(profile, "downloads");
  fs.mkdirSync(saved);
  const cdp = await browser.target().createCDPSession();
  await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: saved, eventsEnabled: true });
  const page = await callIn(browser, port);
  await toMenu(page);
  await enter(page, "3");
  await waitForScreen(page, "Which protocol to use (X)modem, (Y)modem, or (Z)modem:");
  await enter(page, "Z");
  return { page, saved };
}

// The bytes of a file the browser saved, once it is there whole (chromium
// writes a .crdownload and renames it).
async function savedFile(dir, name) {
  const file = path.join(dir, name);
  const deadline = Date.now() + 30000;
  while (!fs.existsSync(file) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
  assert.ok(fs.existsSync(file), `nothing saved as ${name}: ${fs.readdirSync(dir)}`);
  return fs.readFileSync(file);
}

// The download's processes (dsz, sz) still running in the node's
// directory: none once a download has ended.
function transferProcesses(node) {
  const found = [];
  for (const pid of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(pid)) continue;
    try {
      const argv = fs.readFileSync(`/proc/${pid}/cmdline`, "latin1").split("\0");
      if (argv[0] && /(^|\/)(dsz|sz|lsz)$/.test(argv[0]) && fs.readlinkSync(`/proc/${pid}/cwd`) === node) {
        found.push(argv.join(" "));
      }
    } catch (e) {
      // gone meanwhile
    }
  }
  return found;
}

async function main() {
  const run = cases[caseName];
  if (!run) throw new Error(`no case ${caseName}; the cases: ${Object.keys(cases).join(", ")}`);
  const node = makeNode(run.database);
  const host = new Host(node, { FREQHAVEN_NODES: "1", FREQHAVEN_DSZ_STALL_SECONDS: String(kStallSeconds),
                                FREQHAVEN_DSZ_IDLE_SECONDS: "10" }, run.host);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "freqhaven-chromium-"));
  let browser;
  try {
    // The TLS case's certificate is the run's own, signed by nobody.
    browser = await startBrowser(profile, run.host === "tls" ? ["--ignore-certificate-errors"] : []);
    await run({ browser, host, node, profile });
  } finally {
    if (browser) await browser.close().catch(() => {});
    await host.stop();
    fs.rmSync(profile, { recursive: true, force: true });
    if (!process.exitCode && !process.env.FREQHAVEN_TEST_KEEP) fs.rmSync(node, { recursive: true, force: true });
  }
}

main().then(() => console.log(`${caseName}: passed`), (e) => {
  console.error(`${caseName}: FAILED\n${e.stack || e}`);
  process.exitCode = 1;
});
