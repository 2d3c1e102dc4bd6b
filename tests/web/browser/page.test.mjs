// SPDX-License-Identifier: MIT
// Drives the page and the overlay in headless chromium against a banner's web server: the page
// loads and hides its token, the mirror draws exactly the frames the server sends over a pass, in
// either motion, the controls send the control socket's commands, and the overlay is sharp at
// three sizes.
//
// Inputs (environment):
//   VANTREL_PROGRAM                     the banner to start with --web on a free port, drawing
//                                       from VANTREL_GLYPH_DIR, with settings and a token of its own
//   VANTREL_WEB_URL, VANTREL_WEB_TOKEN  or a banner already serving (http://127.0.0.1:PORT, token)
//   CHROMIUM                            the browser (default /usr/bin/chromium)
//   SHOT_DIR                            where to keep screenshots of the page and the overlay
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

const failures = [];
let checks = 0;

function check(ok, what, detail = "") {
    ++checks;
    if (!ok) {
        failures.push(what);
        console.log(`FAIL ${what}${detail ? ": " + detail : ""}`);
    }
}

async function within(what, promise, ms = 20000) {
    let timer;
    const limit = new Promise((_, reject) => {
        timer = setTimeout(() => reject(new Error("timed out: " + what)), ms);
    });
    try {
        return await Promise.race([promise, limit]);
    } finally {
        clearTimeout(timer);
    }
}

// Starts a server and reads its address and token from what it prints.
async function startServer(what, command, args, env, pattern) {
    const child = spawn(command, args, { stdio: ["pipe", "pipe", "pipe"], env: Object.assign({}, process.env, env) });
    // One that never says where it serves is not left behind.
    const line = await within(what, new Promise((resolve, reject) => {
        let out = "";
        const read = (data) => {
            out += data;
            const match = pattern.exec(out);
            if (match) resolve(match);
        };
        child.stdout.on("data", read);
        child.stderr.on("data", (data) => {
            process.stderr.write(data);
            read(data);
        });
        child.on("exit", (code) => reject(new Error(`${what} ended (${code}): ${out.trim()}`)));
    })).catch((error) => {
        child.kill("SIGTERM");
        throw error;
    });
    return { url: line[1], token: line[2], stop: () => child.kill("SIGTERM") };
}

async function startBanner() {
    const home = fs.mkdtempSync(path.join(os.tmpdir(), "vantrel-web-"));
    const runtime = path.join(home, "runtime");
    fs.mkdirSync(runtime, { mode: 0o700 });
    // Port 0: the banner takes a free one and prints it, so tests at once never race for one.
    const banner = await startServer("the banner", process.env.VANTREL_PROGRAM,
        ["--web", "127.0.0.1:0", "--picture-folder", process.env.VANTREL_GLYPH_DIR, "--cells", "12",
            "--instance", `web-test-${process.pid}`],
        { QT_QPA_PLATFORM: "offscreen", XDG_CONFIG_HOME: home, XDG_RUNTIME_DIR: runtime, HOME: home },
        /(http:\/\/[^/\s]+)\/\?token=([A-Za-z0-9_-]+)/).catch((error) => {
        fs.rmSync(home, { recursive: true, force: true });
        throw error;
    });
    const stop = banner.stop;
    banner.stop = () => {
        stop();
        fs.rmSync(home, { recursive: true, force: true });
    };
    return banner;
}

if (!process.env.VANTREL_WEB_URL && !(process.env.VANTREL_PROGRAM && process.env.VANTREL_GLYPH_DIR)) {
    console.error("browser test: set VANTREL_PROGRAM and VANTREL_GLYPH_DIR, or VANTREL_WEB_URL and VANTREL_WEB_TOKEN");
    process.exit(2);
}
const server = process.env.VANTREL_WEB_URL
    ? { url: process.env.VANTREL_WEB_URL.replace(/\/$/, ""), token: process.env.VANTREL_WEB_TOKEN || "", stop() {} }
    : await startBanner();

async function api(request) {
    const response = await fetch(server.url + "/api", {
        method: "POST",
        headers: { "Content-Type": "application/json", Authorization: "Bearer " + server.token },
        body: JSON.stringify(request),
    });
    return { status: response.status, reply: await response.json() };
}

const launch = {
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args: process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : [],
};
const browser = await chromium.launch(launch).catch((error) => {
    server.stop();
    throw error;
});
const shotDir = process.env.SHOT_DIR;

// Follows, inside the page, every frame the server sends (on a socket of its own) and every frame
// the mirror draws, so that the two can be held side by side by serial. The server's frames are
// the banner's: it writes them from the tap on the window's own row, and the control socket has no
// view of the cells. A socket of the test's, not the page's, so a frame the page lost, mangled or
// drew stale still shows.
async function follow(page, canvasSelector) {
    await page.evaluate(
        ({ canvasSelector, token }) => {
            window.__sent = new Map();
            window.__events = [];
            window.__drawn = [];
            document.querySelector(canvasSelector).addEventListener("drawn", (e) => window.__drawn.push(e.detail));
            const socket = new WebSocket(`ws://${location.host}/events?token=${encodeURIComponent(token)}`);
            socket.onmessage = (message) => {
                const data = JSON.parse(message.data);
                if (data.type === "frame") window.__sent.set(data.serial, data);
                if (data.type === "event") window.__events.push(data.event);
            };
            window.__follower = new Promise((resolve) => (socket.onopen = resolve));
        },
        { canvasSelector, token: server.token },
    );
    await page.evaluate(() => window.__follower);
}

// The mirror's drawn frames against the sent ones: the same picture in every cell, serials rising.
async function compareDrawn(page, what) {
    const result = await page.evaluate(() => {
        const wrong = [];
        let drawn = 0;
        let last = -1;
        for (const d of window.__drawn) {
            const sent = window.__sent.get(d.serial);
            if (!sent) continue; // drawn before the follower's socket opened
            ++drawn;
            if (d.serial < last) wrong.push(`serial ${d.serial} after ${last}`);
            last = d.serial;
            if (d.shift !== sent.shift) wrong.push(`serial ${d.serial}: shift ${d.shift}, sent ${sent.shift}`);
            if (d.glyphs.length !== sent.glyphs.length) wrong.push(`serial ${d.serial}: ${d.glyphs.length} cells`);
            d.glyphs.forEach((name, i) => {
                // null: the cell lies outside the row or its picture is still on its way.
                if (name !== null && name !== sent.glyphs[i])
                    wrong.push(`serial ${d.serial} cell ${i}: ${name}, sent ${sent.glyphs[i]}`);
            });
        }
        return { wrong: wrong.slice(0, 5), drawn, sent: window.__sent.size };
    });
    check(result.wrong.length === 0, what + ": the mirror draws the cells sent", result.wrong.join("; "));
    check(result.drawn > 0, what + ": the mirror drew frames", `${result.drawn} of ${result.sent}`);
    return result;
}

// The canvas's pixels against the glyph pictures: cell i's picture, factor times its size, from
// x = round((i - shift) x pitch x factor), black where the picture does not reach.
async function comparePixels(page, canvasSelector, what) {
    const result = await page.evaluate(async ({ canvasSelector, token }) => {
        const canvas = document.querySelector(canvasSelector);
        const frame = [...window.__sent.values()].pop();
        const factor = canvas.width / (frame.cells * frame.pitch);
        if (String(frame.serial) !== canvas.dataset.serial)
            return { problem: `canvas shows ${canvas.dataset.serial}, last sent ${frame.serial}` };
        if (!Number.isInteger(factor) || canvas.height !== frame.height * factor)
            return { problem: `canvas ${canvas.width}x${canvas.height} for ${frame.cells} cells` };
        const shown = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
        const pictures = {};
        for (const name of new Set(frame.glyphs.filter(Boolean))) {
            const response = await fetch("/glyph/" + encodeURIComponent(name), {
                headers: { Authorization: "Bearer " + token },
            });
            const bitmap = await createImageBitmap(await response.blob());
            const scratch = new OffscreenCanvas(bitmap.width, bitmap.height).getContext("2d");
            scratch.drawImage(bitmap, 0, 0);
            pictures[name] = scratch.getImageData(0, 0, bitmap.width, bitmap.height);
        }
        let wrong = 0;
        let first = "";
        const cellWidth = frame.pitch * factor;
        frame.glyphs.forEach((name, i) => {
            const left = Math.round((i - frame.shift) * cellWidth);
            const picture = pictures[name];
            for (let y = 0; y < canvas.height; ++y) {
                for (let u = 0; u < cellWidth; ++u) {
                    const x = left + u;
                    if (x < 0 || x >= canvas.width) continue;
                    const px = Math.floor(u / factor);
                    const py = Math.floor(y / factor);
                    let want = [0, 0, 0];
                    if (picture && px < picture.width && py < picture.height) {
                        const at = (py * picture.width + px) * 4;
                        want = [picture.data[at], picture.data[at + 1], picture.data[at + 2]];
                    }
                    const at = (y * canvas.width + x) * 4;
                    if (shown[at] !== want[0] || shown[at + 1] !== want[1] || shown[at + 2] !== want[2]) {
                        if (!wrong) first = `cell ${i} (${name}) at ${x},${y}`;
                        ++wrong;
                    }
                }
            }
        });
        return { wrong, first, factor, serial: frame.serial, shift: frame.shift, cells: frame.cells,
            row: frame.glyphs.length };
    }, { canvasSelector, token: server.token });
    check(!result.problem && result.wrong === 0, what + ": every pixel is its glyph's",
        result.problem || `${result.wrong} wrong, first ${result.first}`);
    // The frames against the banner's own word, through the control's status rather than the
    // frames' path: as many cells as it shows, and one more coming in while it moves smoothly.
    const { reply: status } = await api({ command: "status" });
    if (!result.problem) {
        check(result.cells === status.cells && result.row === status.cells + (status.motion === "smooth" ? 1 : 0),
            what + ": the frame holds the banner's cells",
            `${result.cells} shown of ${result.row}, status: ${status.cells} cells, ${status.motion}`);
    }
    return result;
}

// Until the mirror has drawn the last frame the server sent, with every picture in.
async function settled(page) {
    await page.waitForFunction(() => {
        const last = [...window.__sent.values()].pop();
        const drawn = window.__drawn[window.__drawn.length - 1];
        return last && drawn && drawn.serial === last.serial && drawn.complete;
    }, null, { timeout: 20000 });
}

// The canvas stands on whole device pixels, or its sharp pixels would blur on screen.
async function onPixelGrid(page, selector, what) {
    const box = await page.evaluate((selector) => {
        const { left, top } = document.querySelector(selector).getBoundingClientRect();
        return { left: left * devicePixelRatio, top: top * devicePixelRatio };
    }, selector);
    check(Math.abs(box.left - Math.round(box.left)) < 0.01 && Math.abs(box.top - Math.round(box.top)) < 0.01,
        what + ": on whole device pixels", JSON.stringify(box));
}

// Until the row shows as much of TEXT as it can (for the pictures only: no check depends on it).
async function untilFull(page, text) {
    const letters = [...text].filter((c) => c !== " ").length;
    await page.waitForFunction((letters) => {
        const frame = [...window.__sent.values()].pop();
        if (!frame) return false;
        const shown = frame.glyphs.slice(0, frame.cells).filter((name) => name && name !== "space.bmp").length;
        return shown >= Math.min(letters, frame.cells - 2);
    }, letters, { timeout: 30000 });
}

async function eventSeen(page, name, from) {
    await page.waitForFunction(({ name, from }) => window.__events.slice(from).some((e) => e.event === name),
        { name, from }, { timeout: 30000 });
}

// Script errors and refusals by the server's content policy show as console errors.
const errors = [];
async function openPage(context) {
    const page = await context.newPage();
    page.on("pageerror", (error) => errors.push(error.message));
    page.on("console", (message) => {
        if (message.type() === "error") errors.push(`${message.text()} (${message.location().url})`);
    });
    return page;
}

const commands = [];
function recordCommands(page) {
    page.on("request", (request) => {
        if (request.method() === "POST" && new URL(request.url()).pathname === "/api")
            commands.push(JSON.parse(request.postData()));
    });
}
async function expectCommands(page, what, action, wanted) {
    const from = commands.length;
    const replies = [];
    const listener = (response) => {
        if (response.request().method() === "POST") replies.push(response.status());
    };
    page.on("response", listener);
    await action();
    // The requests go out from the page's own handlers, after the action has returned.
    for (const deadline = Date.now() + 20000; commands.length - from < wanted.length && Date.now() < deadline;)
        await new Promise((resolve) => setTimeout(resolve, 20));
    await page.waitForFunction(() => !document.getElementById("controls").hasAttribute("aria-busy"));
    page.off("response", listener);
    const got = commands.slice(from);
    check(JSON.stringify(got) === JSON.stringify(wanted), what + " sends " + JSON.stringify(wanted),
        JSON.stringify(got));
    check(replies.every((code) => code === 200), what + " is answered 200", replies.join(","));
}

try {
    await api({ command: "stop" });
    await api({ command: "speed", speed: 5 });
    await api({ command: "motion", motion: "step" });
    await api({ command: "text", text: "Vantrel in a browser" });

    // --- The page ----------------------------------------------------------------------------
    const context = await browser.newContext({ viewport: { width: 1024, height: 800 } });
    // The page's own sockets, to cut one as a sleeping phone or a restarted banner would.
    await context.addInitScript(() => {
        const Native = window.WebSocket;
        window.__sockets = [];
        window.WebSocket = class extends Native {
            constructor(...args) {
                super(...args);
                window.__sockets.push(this);
            }
        };
    });
    const page = await openPage(context);
    recordCommands(page);
    await page.goto(`${server.url}/?token=${server.token}`);
    await page.waitForSelector('#connection[data-state="open"]');
    check(!page.url().includes("token"), "the token leaves the address bar", page.url());
    check((await page.evaluate(() => sessionStorage.getItem("vantrel-token"))) === server.token,
        "the token stays in the tab's session storage");
    await page.waitForFunction(() => document.getElementById("state-run").textContent === "Stopped");
    check((await page.getByLabel("Text").inputValue()) === "Vantrel in a browser",
        "the text box starts with the banner's text");

    // From the top, Tab walks the controls in the order they stand, none left out.
    const order = [];
    for (let i = 0; i < 10; ++i) {
        await page.keyboard.press("Tab");
        order.push(await page.evaluate(() => document.activeElement.id || document.activeElement.className));
    }
    const wanted = ["skip", "text", "text-now", "text-next", "start", "stop", "pause", "resume", "speed", "motion-step"];
    check(JSON.stringify(order) === JSON.stringify(wanted), "Tab reaches every control in order", order.join(" "));

    await follow(page, "#mirror");
    const text = page.getByRole("textbox", { name: "Text" });
    await text.fill("Mirror test");
    await expectCommands(page, "Show now on a stopped banner",
        () => page.getByRole("button", { name: "Show now" }).click(), [{ command: "text", text: "Mirror test" }]);

    let events = await page.evaluate(() => window.__events.length);
    await expectCommands(page, "Start", () => page.getByRole("button", { name: "Start" }).click(),
        [{ command: "start" }]);
    await page.waitForFunction(() => document.getElementById("state-run").textContent === "Running");
    check((await page.locator("#announce").textContent()) === "Running", "the live region says it runs");

    // A whole pass in step motion, then the frame it is paused on, pixel for pixel.
    await eventSeen(page, "pass-ended", events);
    await untilFull(page, "Mirror test");
    await expectCommands(page, "Pause", () => page.getByRole("button", { name: "Pause" }).click(),
        [{ command: "pause" }]);
    await page.waitForFunction(() => document.getElementById("state-run").textContent === "Paused");
    check((await page.locator("#announce").textContent()) === "Paused", "the live region says it is paused");
    await settled(page);
    const step = await compareDrawn(page, "step motion");
    check(step.drawn >= 3, "step motion: the mirror followed the pass", `${step.drawn} frames drawn`);
    await comparePixels(page, "#mirror", "step motion");
    await onPixelGrid(page, "#mirror", "the page's mirror");
    if (shotDir) await page.screenshot({ path: path.join(shotDir, "web-page.png"), fullPage: true });

    await expectCommands(page, "Resume", () => page.getByRole("button", { name: "Resume" }).click(),
        [{ command: "resume" }]);
    await page.waitForFunction(() => document.getElementById("state-run").textContent === "Running");

    const speed = page.getByRole("slider", { name: "Speed" });
    await speed.focus();
    await expectCommands(page, "Speed, one step down by keyboard", () => page.keyboard.press("ArrowLeft"),
        [{ command: "speed", speed: 4 }]);
    await page.waitForFunction(() => document.getElementById("state-speed").textContent.startsWith("4 "));
    check((await speed.getAttribute("aria-valuetext")) === "4 (200 ms a frame)", "the slider says what its speed means",
        await speed.getAttribute("aria-valuetext"));
    await speed.press("End");
    await page.waitForFunction(() => document.getElementById("state-speed").textContent.startsWith("6 "));
    check(commands[commands.length - 1].speed === 6, "Speed, End key", JSON.stringify(commands.at(-1)));

    // Smooth motion a cell in 100 ms: the banner paints frames faster than the browser shows them,
    // each a share of a cell on; whatever the mirror draws is still a frame as sent. (At the
    // fastest speed a cell passes within a frame and the row moves whole cells, shift 0.)
    await api({ command: "speed", speed: 5 });
    await expectCommands(page, "Smooth motion", () => page.getByRole("radio", { name: "Smooth" }).check(),
        [{ command: "motion", motion: "smooth" }]);
    events = await page.evaluate(() => window.__events.length);
    await eventSeen(page, "pass-started", events);
    await page.waitForFunction(() => [...window.__sent.values()].pop().glyphs.length > 1
        && [...window.__sent.values()].pop().shift > 0, null, { timeout: 20000 });
    await api({ command: "pause" });
    await settled(page);
    await compareDrawn(page, "smooth motion");
    await comparePixels(page, "#mirror", "smooth motion");
    await api({ command: "resume" });
    await expectCommands(page, "Step motion", () => page.getByRole("radio", { name: "A cell a frame" }).check(),
        [{ command: "motion", motion: "step" }]);

    await text.fill("At the next one");
    events = await page.evaluate(() => window.__events.length);
    await expectCommands(page, "At the next pass",
        () => page.getByRole("button", { name: "At the next pass" }).click(),
        [{ command: "next-text", text: "At the next one" }]);
    // The reply and the pass's event travel apart: the one may come before the other.
    const started = await page.waitForFunction((from) => window.__events.slice(from)
        .some((e) => e.event === "pass-started" && e.prepared === "At the next one"), events, { timeout: 20000 })
        .then(() => true, () => false);
    check(started, "the next pass shows the handed-over text");

    await text.fill("Now");
    await expectCommands(page, "Enter in the text box on a running banner", () => text.press("Enter"),
        [{ command: "text", text: "Now" }, { command: "stop" }, { command: "start" }]);
    await expectCommands(page, "Stop", () => page.getByRole("button", { name: "Stop" }).click(),
        [{ command: "stop" }]);
    await page.waitForFunction(() => document.getElementById("state-run").textContent.startsWith("Stopped"));
    check((await page.locator("#stop").getAttribute("aria-disabled")) === "true", "Stop is marked off when stopped");

    await expectCommands(page, "Resume, marked off on a stopped banner",
        () => page.getByRole("button", { name: "Resume" }).click({ force: true }), []);

    await page.evaluate(() => window.__sockets[0].close());
    try {
        await page.waitForSelector('#connection[data-state="closed"]');
        await page.waitForSelector('#connection[data-state="open"]', { timeout: 20000 });
        await api({ command: "start" });
        await page.waitForFunction(() => document.getElementById("state-run").textContent === "Running");
    } catch (error) {
        check(false, "the page comes back to a socket cut under it", error.message);
    }
    await api({ command: "stop" });
    await context.close();

    // --- The phone -------------------------------------------------------------------------------
    await api({ command: "speed", speed: 5 });
    await api({ command: "text", text: "Now \u2603" });
    await api({ command: "start" });
    const phone = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, colorScheme: "dark",
        isMobile: true, hasTouch: true });
    const phonePage = await openPage(phone);
    recordCommands(phonePage);
    await phonePage.goto(`${server.url}/?token=${server.token}`);
    await phonePage.waitForSelector('#connection[data-state="open"]');
    await follow(phonePage, "#mirror");
    const wide = await phonePage.evaluate(() => document.documentElement.scrollWidth);
    check(wide <= 390, "the page fits a phone's width", `${wide} px wide`);
    const small = await phonePage.evaluate(() => [...document.querySelectorAll("button")]
        .filter((b) => b.getBoundingClientRect().height < 44).map((b) => b.textContent));
    check(small.length === 0, "buttons are big enough to touch", small.join(", "));
    await phonePage.waitForFunction(() => document.getElementById("state-missing").textContent.includes("\u2603"),
        null, { timeout: 20000 });
    check(await phonePage.locator("#state-missing").isVisible(), "the page names a character the glyphs lack");
    await untilFull(phonePage, "Now");
    await expectCommands(phonePage, "Pause by touch", () => phonePage.getByRole("button", { name: "Pause" }).tap(),
        [{ command: "pause" }]);
    await settled(phonePage);
    await comparePixels(phonePage, "#mirror", "phone");
    if (shotDir) await phonePage.screenshot({ path: path.join(shotDir, "web-page-phone.png"), fullPage: true });
    await phone.close();
    await api({ command: "resume" });

    // --- The overlay at three sizes --------------------------------------------------------------
    await api({ command: "text", text: "Overlay" });
    for (const [width, height, query] of [[641, 361, ""], [1280, 720, ""], [1920, 1080, "&scale=3"]]) {
        const what = `overlay ${width}x${height}${query}`;
        const overlay = await browser.newContext({ viewport: { width, height } });
        const overlayPage = await openPage(overlay);
        await overlayPage.goto(`${server.url}/banner?token=${server.token}${query}`);
        await follow(overlayPage, "#row");
        await untilFull(overlayPage, "Overlay");
        await api({ command: "pause" });
        await settled(overlayPage);
        const drawn = await comparePixels(overlayPage, "#row", what);
        const frame = await overlayPage.evaluate(() => [...window.__sent.values()].pop());
        const fits = Math.max(1, Math.floor(Math.min(width / (frame.cells * frame.pitch), height / frame.height)));
        check(drawn.factor === (query ? 3 : fits), what + ": the largest whole factor that fits, or the one asked",
            `factor ${drawn.factor}, ${fits} fits`);
        const box = await overlayPage.locator("#row").boundingBox();
        check(box.width === frame.cells * frame.pitch * drawn.factor, what + ": as wide as the factor says",
            JSON.stringify(box));
        await onPixelGrid(overlayPage, "#row", what);
        if (shotDir) await overlayPage.screenshot({ path: path.join(shotDir, `web-overlay-${width}x${height}.png`) });
        await api({ command: "resume" });
        await overlay.close();
    }

    const clear = await browser.newContext({ viewport: { width: 800, height: 200 } });
    const clearPage = await openPage(clear);
    await clearPage.goto(`${server.url}/banner?token=${server.token}&background=transparent`);
    const background = await clearPage.evaluate(() => getComputedStyle(document.body).backgroundColor);
    check(background === "rgba(0, 0, 0, 0)", "?background=transparent leaves the overlay see-through", background);
    check(!clearPage.url().includes("token") && clearPage.url().includes("background=transparent"),
        "the overlay hides its token and keeps its other settings", clearPage.url());
    await clear.close();
    check(errors.length === 0, "the page and the overlay run without errors", errors.join("; "));
} catch (error) {
    check(false, "the run", error.stack || String(error));
} finally {
    await api({ command: "stop" }).catch(() => {});
    await browser.close();
    server.stop();
}

console.log(failures.length ? `${failures.length} of ${checks} checks failed` : `all ${checks} checks passed`);
process.exit(failures.length ? 1 : 0);
