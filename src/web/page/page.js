// SPDX-License-Identifier: MIT
// The page at /: the mirror, the banner's state and the controls. Every control sends one of the
// control socket's commands through POST /api; the state shown is only ever what the banner says.
import { Connection, takeToken } from "/static/connection.js";
import { Mirror, wholeFactor } from "/static/mirror.js";

// The run's frame intervals, slowest first, as the speed numbers select them. The status gives
// the interval; the speed command takes its number.
const SpeedMs = [1000, 700, 500, 300, 200, 100, 1];
const speedOf = (ms) => SpeedMs.indexOf(ms);

const $ = (id) => document.getElementById(id);
const token = takeToken();
const connection = new Connection(token);
let speedHeld = false;

function fit(width, height) {
    const ratio = window.devicePixelRatio || 1;
    const frame = $("mirror").parentElement;
    const style = getComputedStyle(frame);
    const available = frame.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    const factor = wholeFactor(width, height, available, window.innerHeight * 0.4);
    const cssWidth = (width * factor) / ratio;
    if (cssWidth <= available)
        return { factor, cssWidth: cssWidth + "px", cssHeight: (height * factor) / ratio + "px" };
    // A row wider than a phone at one device pixel a design pixel: shrunk to the width, which
    // the browser does pixel for pixel (image-rendering: pixelated).
    return { factor, cssWidth: "100%", cssHeight: "auto" };
}

const mirror = new Mirror($("mirror"), connection, fit);

function speedWords(speed) {
    const ms = SpeedMs[speed];
    return ms === undefined ? String(speed) : `${speed} (${ms} ms a frame)`;
}

// The slider's own value is a bare number; a screen reader hears what it means.
function showSpeed(speed) {
    const words = speedWords(speed);
    $("speed-value").textContent = words;
    $("speed").setAttribute("aria-valuetext", words);
}

function runWords(s) {
    if (!s.running) return s.failure ? "Stopped: " + s.failure : "Stopped";
    return s.paused ? "Paused" : "Running";
}

function showStatus(s) {
    const speed = speedOf(s.speed);
    $("state-run").textContent = runWords(s);
    document.title = "Vantrel: " + runWords(s);
    $("state-source").textContent =
        s.source === "file" ? "The file " + String(s.file || "").split("/").pop() : "Typed text";
    $("state-speed").textContent =
        s.motion === "smooth" && s.pixelsPerSecond > 0
            ? `${s.pixelsPerSecond} pixels a second`
            : speed >= 0
              ? speedWords(speed)
              : `${s.speed} ms a frame`;
    $("state-motion").textContent = s.motion === "smooth" ? "Smooth" : "A cell a frame";
    $("state-pass").textContent = s.running || s.pass > 0 ? String(s.pass) : "–";

    const missing = $("state-missing");
    missing.hidden = !s.missing;
    missing.textContent = s.missing ? "The glyph set has no picture for: " + [...s.missing].join(" ") : "";

    if (!speedHeld && speed >= 0) {
        $("speed").value = String(speed);
        showSpeed(speed);
    }
    $("motion-step").checked = s.motion !== "smooth";
    $("motion-smooth").checked = s.motion === "smooth";
    // Buttons that would do nothing now say so but keep their place and their focus.
    setOff("start", s.running);
    setOff("stop", !s.running);
    setOff("pause", !s.running || s.paused);
    setOff("resume", !s.paused);
    const text = s.source === "file" ? "a text file" : s.text;
    $("mirror").setAttribute("aria-label", "The banner's row, showing " + (text ? "“" + text + "”" : "nothing"));
}

function setOff(id, off) {
    $(id).setAttribute("aria-disabled", off ? "true" : "false");
}

function announce(words) {
    // A change of text is what a screen reader notices; the same words twice would be lost.
    const region = $("announce");
    region.textContent = region.textContent === words ? words + "." : words;
}

const EventWords = {
    started: () => "Running",
    stopped: (e) => (e.failure ? "Stopped: " + e.failure : "Stopped"),
    paused: () => "Paused",
    resumed: () => "Running again",
};

connection.on("status", showStatus);
connection.on("event", (event) => {
    const words = EventWords[event.event];
    if (words) announce(words(event));
});
connection.on("connection", (state) => {
    const element = $("connection");
    // Between tries the line keeps saying the banner is out of reach, rather than flickering.
    if (state === "connecting" && element.dataset.state === "closed") return;
    element.dataset.state = state;
    element.textContent =
        state === "open" ? "Connected" : state === "connecting" ? "Connecting…" : "Not connected; trying again…";
});

async function send(request) {
    const controls = $("controls");
    controls.setAttribute("aria-busy", "true");
    const { status: code, reply } = await connection.command(request);
    controls.removeAttribute("aria-busy");
    const element = $("reply");
    if (reply.ok) {
        element.textContent = "";
        element.dataset.kind = "";
    } else {
        element.textContent =
            code === 401 ? "This page's token is no longer valid: open the banner's address again." : reply.error;
        element.dataset.kind = "error";
    }
    return reply;
}

$("text-form").addEventListener("submit", async (submit) => {
    submit.preventDefault();
    const text = $("text").value;
    if (submit.submitter && submit.submitter.value === "next") {
        await send({ command: "next-text", text });
        return;
    }
    const reply = await send({ command: "text", text });
    // A running banner takes new text with its next pass; now means from the start.
    if (reply.ok && reply.running) {
        if ((await send({ command: "stop" })).ok) await send({ command: "start" });
    }
});

// The banner's text is one line: Enter shows it.
$("text").addEventListener("keydown", (key) => {
    if (key.key === "Enter" && !key.isComposing) {
        key.preventDefault();
        $("text-form").requestSubmit($("text-now"));
    }
});

for (const id of ["start", "stop", "pause", "resume"]) {
    $(id).addEventListener("click", () => {
        if ($(id).getAttribute("aria-disabled") === "true") return;
        send({ command: $(id).dataset.command });
    });
}

const speed = $("speed");
speed.addEventListener("pointerdown", () => (speedHeld = true));
for (const end of ["pointerup", "pointercancel"]) speed.addEventListener(end, () => (speedHeld = false));
speed.addEventListener("input", () => showSpeed(Number(speed.value)));
speed.addEventListener("change", async () => {
    speedHeld = false;
    await send({ command: "speed", speed: Number(speed.value) });
});

for (const radio of document.querySelectorAll('input[name="motion"]')) {
    radio.addEventListener("change", () => {
        if (radio.checked) send({ command: "motion", motion: radio.value });
    });
}

// The text box starts with what the banner shows, once, so a small change is a small edit.
connection.on("status", function fill(s) {
    if (!$("text").value && s.source !== "file") $("text").value = s.text || "";
    connection.handlers.status.splice(connection.handlers.status.indexOf(fill), 1);
});

if (!token) {
    $("reply").textContent = "This page needs the address the banner printed, with its token.";
    $("reply").dataset.kind = "error";
}
connection.open();
