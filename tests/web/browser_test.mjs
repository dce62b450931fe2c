// The web view of "promptwright serve" in a real browser (Debian's chromium, driven by playwright-core):
// open the one-time link, see the task, press "Run now", see the answer appear in the history and on
// the run's page, at a desktop and at a phone width. Everything talks to loopback servers that this
// script starts itself: a fake model service and the built program's serve.
//
// node browser_test.mjs PROGRAM [SCREENSHOT_FOLDER]
// Exit status 0 passed, 1 failed, 77 skipped (no chromium, or playwright-core not installed).
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";

const SKIP = 77;
const [program, shots] = process.argv.slice(2);
if (!program) {
  console.error("usage: node browser_test.mjs PROGRAM [SCREENSHOT_FOLDER]");
  process.exit(2);
}

let chromium;
try {
  ({ chromium } = await import("playwright-core"));
} catch (error) {
  console.error("playwright-core is not installed: run scripts/web-test-deps.sh (" + error.message + ")");
  process.exit(SKIP);
}
const browserPath = (process.env.PATH || "").split(":").map((folder) => path.join(folder, "chromium"))
  .find((candidate) => fs.existsSync(candidate));
if (!browserPath) {
  console.error("no chromium on PATH: scripts/install-deps.sh --tests installs it");
  process.exit(SKIP);
}

const answer = "# Morning news\n\nThe **answer** from the service.\n\n<img src=x onerror=\"document.title='hacked'\">";
const cleanups = [];
const fail = (message) => {
  throw new Error(message);
};
// The whole test is bounded; a hang is a failure with what was seen so far.
const watchdog = setTimeout(() => {
  console.error("browser test: no result within 150 s");
  for (const cleanup of cleanups.reverse()) {
    try { cleanup(); } catch (e) { /* going anyway */ }
  }
  process.exit(1);
}, 150000);

try {
  // The model service: an OpenAI Responses answer to every request.
  let requests = 0;
  const service = http.createServer((request, response) => {
    request.resume();
    request.on("end", () => {
      requests += 1;
      response.writeHead(200, { "Content-Type": "application/json" });
      response.end(JSON.stringify({
        output: [{ type: "message", content: [{ type: "output_text", text: answer }] }],
        usage: { input_tokens: 11, output_tokens: 9, total_tokens: 20 },
      }));
    });
  });
  await new Promise((resolve) => service.listen(0, "127.0.0.1", resolve));
  cleanups.push(() => service.close());

  const data = fs.mkdtempSync(path.join(os.tmpdir(), "pw-web-"));
  cleanups.push(() => fs.rmSync(data, { recursive: true, force: true }));
  const env = { ...process.env, LC_MESSAGES: "C", QT_QPA_PLATFORM: "offscreen" };
  delete env.LC_ALL;
  delete env.DISPLAY;
  const promptwright = (args, input) =>
    execFileSync(program, [...args, "--data", data],
      { cwd: data, env, input: input || "", stdio: ["pipe", "pipe", "inherit"] });
  promptwright(["models", "add", "Local", "--url", "http://127.0.0.1:" + service.address().port, "--model-id",
    "tiny", "--key", "-"], "sk-test-key\n");
  promptwright(["tasks", "add", "Morning news", "--model", "Local", "--prompt", "What is new today?",
    "--output", "!out/news.md", "--disabled"]);

  const serve = spawn(program, ["serve", "--data", data, "--web", "127.0.0.1:0"],
    { cwd: data, env, stdio: ["ignore", "pipe", "pipe"] });
  cleanups.push(() => serve.kill("SIGKILL"));
  let errors = "";
  const address = await new Promise((resolve, reject) => {
    serve.stderr.on("data", (chunk) => {
      errors += chunk;
      const match = /web pages at (http:\/\/127\.0\.0\.1:\d+\/)/.exec(errors);
      if (match) resolve(match[1]);
    });
    serve.on("exit", (code) => reject(new Error("serve ended with " + code + ": " + errors)));
  });
  const token = fs.readFileSync(path.join(data, "web-token"), "utf8").trim();

  const browser = await chromium.launch({
    executablePath: browserPath,
    headless: true,
    args: ["--headless", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
      "--disable-sync", "--no-first-run", ...(process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : [])],
  });
  cleanups.push(() => browser.close());

  let runs = 0;
  for (const [name, width, height] of [["desktop", 1280, 800], ["phone", 390, 844]]) {
    const context = await browser.newContext({ viewport: { width, height } });
    const page = await context.newPage();
    const problems = [];
    page.on("pageerror", (error) => problems.push("script error: " + error.message));
    page.on("console", (message) => {
      // The answer's picture with a script attribute is refused by the page's policy: that is expected.
      if (message.type() === "error" && !/Content Security Policy|Failed to load resource/.test(message.text())) {
        problems.push("console: " + message.text());
      }
    });

    // The link leads to the clean address, signed in by the cookie it set.
    await page.goto(address + "?token=" + token);
    if (page.url() !== address) fail(name + ": the link left the token in the address: " + page.url());
    const cookies = await context.cookies();
    if (!cookies.some((cookie) => cookie.httpOnly && cookie.sameSite === "Strict")) {
      fail(name + ": no HttpOnly, SameSite=Strict cookie: " + JSON.stringify(cookies));
    }
    const card = page.locator("article.card", { hasText: "Morning news" });
    await card.waitFor({ timeout: 15000 });
    if (shots) await page.screenshot({ path: path.join(shots, name + "-tasks.png"), fullPage: true });

    await card.getByRole("button", { name: "Run now" }).click();
    runs += 1;
    await page.getByText(/is queued as run/).waitFor({ timeout: 15000 });

    await page.getByRole("link", { name: "History", exact: true }).first().click();
    await page.waitForURL(address + "history");
    const finished = page.locator("ol.runs li .status-finished");
    await page.waitForFunction((count) => document.querySelectorAll("ol.runs li .status-finished").length >= count,
      runs, { timeout: 30000 });
    await page.locator("#filterSearch").fill("answer");
    await page.waitForFunction(() => document.querySelectorAll("ol.runs li .status-finished").length >= 1,
      undefined, { timeout: 10000 });
    if (shots) await page.screenshot({ path: path.join(shots, name + "-history.png"), fullPage: true });

    await finished.first().click();
    await page.waitForURL(/\/runs\/\d+$/);
    const strong = await page.locator("#answer strong").textContent();
    if (strong !== "answer") fail(name + ": the answer was not rendered from Markdown: " + strong);
    if ((await page.title()).includes("hacked")) fail(name + ": a script in the answer ran");
    const prompt = await page.locator("#prompt").textContent();
    if (prompt !== "What is new today?") fail(name + ": the prompt shown is " + JSON.stringify(prompt));
    await page.locator("#compare summary").click();
    if (shots) await page.screenshot({ path: path.join(shots, name + "-run.png"), fullPage: true });

    // Nothing wider than the screen.
    for (const where of [address, address + "history"]) {
      await page.goto(where);
      await page.waitForTimeout(300);
      const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
      if (overflow > 0) fail(name + ": " + where + " is " + overflow + " px wider than the screen");
    }
    if (problems.length) fail(name + ": " + problems.join("; "));
    await context.close();
  }
  if (requests < runs) fail("the service saw " + requests + " requests for " + runs + " runs");
  console.log("browser test passed: " + runs + " runs started from the page and shown in the history");
  clearTimeout(watchdog);
  for (const cleanup of cleanups.reverse()) {
    try { await cleanup(); } catch (e) { /* going anyway */ }
  }
  process.exit(0);
} catch (error) {
  console.error("browser test failed: " + (error && error.stack ? error.stack : error));
  for (const cleanup of cleanups.reverse()) {
    try { await cleanup(); } catch (e) { /* going anyway */ }
  }
  process.exit(1);
}
