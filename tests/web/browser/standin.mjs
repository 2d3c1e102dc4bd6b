// SPDX-License-Identifier: MIT
// A stand-in for the banner's web server, for testing the page on its own: it serves the page's
// files, answers POST /api with replies shaped as the control socket's, and runs a small row of its
// own whose frames, events and status go out on /events, all as the banner's server sends them.
// It draws from a real glyph folder (24-bit BMPs), sent as PNG.
//
// Usage: node standin.mjs PAGE_DIR GLYPH_DIR [PORT]
// Prints "listening http://127.0.0.1:PORT TOKEN" once it is ready; ends on SIGTERM or stdin's end.
import crypto from "node:crypto";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import zlib from "node:zlib";

const [pageDir, glyphDir, portArg] = process.argv.slice(2);
if (!pageDir || !glyphDir) {
    console.error("usage: node standin.mjs PAGE_DIR GLYPH_DIR [PORT]");
    process.exit(2);
}
const token = crypto.randomBytes(32).toString("base64url");
const SpeedMs = [1000, 700, 500, 300, 200, 100, 1];
const Pitch = 20;
const Height = 26;
const SmoothSteps = 4; // a cell in four frames in smooth motion

// --- Glyph pictures -------------------------------------------------------------------------

const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
});
function crc32(buffer) {
    let c = 0xffffffff;
    for (const byte of buffer) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, "ascii");
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
    return Buffer.concat([head, data, tail]);
}
// A 24-bit uncompressed BMP, bottom-up or top-down, as an RGB PNG.
function bmpToPng(bmp) {
    if (bmp.toString("ascii", 0, 2) !== "BM") throw new Error("not a BMP");
    const offset = bmp.readUInt32LE(10);
    const width = bmp.readInt32LE(18);
    const rawHeight = bmp.readInt32LE(22);
    const bits = bmp.readUInt16LE(28);
    if (bits !== 24 || bmp.readUInt32LE(30) !== 0) throw new Error("not a 24-bit BMP");
    const height = Math.abs(rawHeight);
    const stride = Math.ceil((width * 3) / 4) * 4;
    const raw = Buffer.alloc((width * 3 + 1) * height);
    for (let y = 0; y < height; ++y) {
        const source = offset + (rawHeight > 0 ? height - 1 - y : y) * stride;
        const line = y * (width * 3 + 1);
        for (let x = 0; x < width; ++x) {
            raw[line + 1 + x * 3] = bmp[source + x * 3 + 2];
            raw[line + 2 + x * 3] = bmp[source + x * 3 + 1];
            raw[line + 3 + x * 3] = bmp[source + x * 3];
        }
    }
    const header = Buffer.alloc(13);
    header.writeUInt32BE(width, 0);
    header.writeUInt32BE(height, 4);
    header[8] = 8;
    header[9] = 2;
    return Buffer.concat([
        Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
        chunk("IHDR", header),
        chunk("IDAT", zlib.deflateSync(raw)),
        chunk("IEND", Buffer.alloc(0)),
    ]);
}

const NamedGlyphs = { ".": "period", "?": "question", '"': "quote", "*": "star", ":": "colon", "|": "pipe",
    "\\": "backslsh", "/": "frwdslsh", ">": "gt", "<": "lt", " ": "space" };
function glyphName(ch) {
    let name;
    if (NamedGlyphs[ch]) name = NamedGlyphs[ch];
    else if (ch >= "a" && ch <= "z") name = "_" + ch;
    else if (/^[A-Z0-9!$,+\-=()^#@%&_[\]{};~']$/.test(ch)) name = ch;
    else name = "U+" + ch.codePointAt(0).toString(16).toUpperCase().padStart(4, "0");
    name += ".bmp";
    return fs.existsSync(path.join(glyphDir, name)) ? name : "space.bmp";
}

// --- The row --------------------------------------------------------------------------------

const state = {
    running: false, paused: false, speed: 5, motion: "step", text: "Hello from Vantrel!", cells: 12,
    pass: 0, frames: 0, shown: 0, failure: null, literal: false, missing: "",
};
let row = []; // glyph names, one per cell of the run's row
let passNames = [];
let passFrames = 0;
let passMotion = "step";
let frameInPass = 0;
let serial = 0;
let shift = 0;
let timer = null;
let nextText = null; // { text, answer }
const shown = new Set();
const sockets = new Set();

function statusObject() {
    return {
        ok: true, protocol: 1, instance: "standin", pid: process.pid, running: state.running,
        paused: state.paused, mode: 0, position: 0, source: "text", speed: state.speed,
        cells: state.cells, zoom: 1, motion: state.motion, pixelsPerSecond: 0, text: state.text,
        literal: state.literal, file: "", pictureFolder: glyphDir, compact: false, window: null,
        prepared: state.text, pass: state.pass, frames: passFrames, shown: frameInPass,
        remainingMs: Math.max(0, passFrames - frameInPass) * SpeedMs[state.speed], failure: state.failure,
        missing: state.missing,
    };
}

function send(socket, message) {
    const data = Buffer.from(JSON.stringify(message));
    let head;
    if (data.length < 126) head = Buffer.from([0x81, data.length]);
    else if (data.length < 65536) {
        head = Buffer.from([0x81, 126, 0, 0]);
        head.writeUInt16BE(data.length, 2);
    } else {
        head = Buffer.alloc(10);
        head[0] = 0x81;
        head[1] = 127;
        head.writeBigUInt64BE(BigInt(data.length), 2);
    }
    socket.write(Buffer.concat([head, data]));
}

function broadcast(message) {
    for (const socket of sockets) send(socket, message);
}

function tell(event) {
    broadcast({ type: "event", event });
    broadcast({ type: "status", status: statusObject() });
}

// Frames coalesce for a socket that has not taken the last one yet, as the banner's server does.
function frameMessage() {
    return { type: "frame", serial, cells: state.cells, glyphs: row.slice(), shift, pitch: Pitch, height: Height };
}
function sendFrame() {
    const message = frameMessage();
    for (const socket of sockets) {
        if (socket.writableNeedDrain) socket.latestFrame = message;
        else send(socket, message);
    }
}

function beginPass() {
    if (nextText) {
        state.text = nextText.text;
        state.literal = nextText.literal;
    }
    passMotion = state.motion;
    passNames = Array.from(state.text, glyphName);
    state.missing = [...new Set(Array.from(state.text).filter((ch, i) => ch !== " " && passNames[i] === "space.bmp"))]
        .join("");
    passFrames = (passNames.length + state.cells) * (passMotion === "smooth" ? SmoothSteps : 1);
    frameInPass = 0;
    state.pass += 1;
    row = new Array(state.cells + (passMotion === "smooth" ? 1 : 0)).fill(row.length ? "space.bmp" : "");
    tell({ event: "pass-started", prepared: state.text, frames: passFrames, pass: state.pass });
    if (nextText) {
        nextText.answer(200, { ok: true, pass: state.pass });
        nextText = null;
    }
}

function tick() {
    if (!state.running || state.paused) return;
    if (frameInPass >= passFrames) {
        tell({ event: "pass-ended", pass: state.pass });
        beginPass();
    }
    ++frameInPass;
    const wide = passMotion === "smooth" ? state.cells + 1 : state.cells;
    const step = passMotion === "smooth" ? Math.floor((frameInPass - 1) / SmoothSteps) : frameInPass - 1;
    // The row after step+1 whole cells: the text comes in at the right edge.
    for (let i = 0; i < wide; ++i) {
        const at = step + 1 - state.cells + i;
        if (at >= 0 && at < passNames.length) row[i] = passNames[at];
        else if (at >= passNames.length || row[i] !== "") row[i] = "space.bmp";
    }
    shift = passMotion === "smooth" ? ((frameInPass - 1) % SmoothSteps) / SmoothSteps : 0;
    for (const name of row) if (name) shown.add(name);
    ++serial;
    state.frames += 1;
    sendFrame();
}

function schedule() {
    clearInterval(timer);
    timer = null;
    if (state.running && !state.paused) timer = setInterval(tick, SpeedMs[state.speed]);
}

// --- The API --------------------------------------------------------------------------------

const KindStatus = { request: 400, "not-running": 409, stopped: 409, replaced: 409, busy: 503, missing: 403 };
function failure(kind, error) {
    return [KindStatus[kind] || 400, { ok: false, error, kind }];
}

function command(request, answer) {
    const name = request.command;
    const reply = () => answer(200, statusObject());
    switch (name) {
    case "status":
        return reply();
    case "start":
        if (!state.running) {
            state.running = true;
            state.paused = false;
            state.failure = null;
            tell({ event: "started" });
            beginPass();
            schedule();
        }
        return reply();
    case "stop":
        if (state.running) {
            state.running = false;
            state.paused = false;
            schedule();
            if (nextText) nextText.answer(...failure("stopped", "the banner stopped"));
            nextText = null;
            tell({ event: "stopped" });
        }
        return reply();
    case "pause":
        if (!state.running) return answer(...failure("not-running", "the banner is not running"));
        if (!state.paused) {
            state.paused = true;
            schedule();
            tell({ event: "paused" });
        }
        return reply();
    case "resume":
        if (!state.running) return answer(...failure("not-running", "the banner is not running"));
        if (state.paused) {
            state.paused = false;
            schedule();
            tell({ event: "resumed" });
        }
        return reply();
    case "text":
        if (typeof request.text !== "string") return answer(...failure("request", 'text needs a "text" string'));
        state.text = request.text;
        broadcast({ type: "status", status: statusObject() });
        return reply();
    case "next-text":
        if (typeof request.text !== "string")
            return answer(...failure("request", 'next-text needs a "text" string'));
        if (!state.running) {
            state.text = request.text;
            state.literal = Boolean(request.literal);
            broadcast({ type: "status", status: statusObject() });
            return answer(200, { ok: true, pass: 0 });
        }
        if (nextText) nextText.answer(...failure("replaced", "replaced by a later text"));
        nextText = { text: request.text, literal: Boolean(request.literal), answer };
        return undefined;
    case "speed":
        if (!Number.isInteger(request.speed) || request.speed < 0 || request.speed > 6)
            return answer(...failure("request", 'speed needs a "speed" from 0 to 6'));
        state.speed = request.speed;
        schedule();
        broadcast({ type: "status", status: statusObject() });
        return reply();
    case "motion":
        if (request.motion !== "step" && request.motion !== "smooth")
            return answer(...failure("request", 'motion needs "motion": "step" or "smooth"'));
        state.motion = request.motion;
        broadcast({ type: "status", status: statusObject() });
        return reply();
    case "cells":
        if (!Number.isInteger(request.cells) || request.cells < 1 || request.cells > 1000)
            return answer(...failure("request", 'cells needs "cells" from 1 to 1000'));
        state.cells = request.cells;
        return reply();
    case "watch":
        return answer(...failure("request", "watch is for the control socket; use /events"));
    default:
        return answer(...failure("request", "no such command: " + String(name)));
    }
}

// --- HTTP -----------------------------------------------------------------------------------

const Types = { html: "text/html; charset=utf-8", css: "text/css; charset=utf-8",
    js: "text/javascript; charset=utf-8", svg: "image/svg+xml", png: "image/png" };

function headers(type, extra = {}) {
    return Object.assign({
        "Content-Type": type,
        "Cache-Control": "no-store",
        "Content-Security-Policy": `default-src 'self'; img-src 'self' blob: data:; connect-src 'self' ws://${address}`,
        "X-Content-Type-Options": "nosniff",
        "Referrer-Policy": "no-referrer",
    }, extra);
}

function tokenOf(request, url, queryAllowed) {
    const bearer = /^Bearer (.+)$/.exec(request.headers.authorization || "");
    if (bearer) return bearer[1];
    if (queryAllowed && url.searchParams.has("token")) return url.searchParams.get("token");
    const cookie = /(?:^|;\s*)vantrel_token=([^;]+)/.exec(request.headers.cookie || "");
    return cookie ? cookie[1] : null;
}

function refuse(response, code, reason) {
    response.writeHead(code, headers("application/json"));
    response.end(JSON.stringify({ ok: false, error: reason }));
}

const server = http.createServer((request, response) => {
    const url = new URL(request.url, "http://" + address);
    const pageRoute = url.pathname === "/" || url.pathname === "/banner";
    if (tokenOf(request, url, pageRoute) !== token) return refuse(response, 401, "a missing or wrong token");

    if (request.method === "GET" && pageRoute) {
        const file = url.pathname === "/" ? "index.html" : "banner.html";
        response.writeHead(200, headers(Types.html, {
            "Set-Cookie": `vantrel_token=${token}; HttpOnly; SameSite=Strict; Path=/`,
        }));
        return response.end(fs.readFileSync(path.join(pageDir, file)));
    }
    const staticName = /^\/static\/([A-Za-z0-9_.-]+)$/.exec(url.pathname);
    if (request.method === "GET" && staticName) {
        const type = Types[path.extname(staticName[1]).slice(1)];
        const file = path.join(pageDir, staticName[1]);
        if (!type || !fs.existsSync(file)) return refuse(response, 404, "no such file");
        response.writeHead(200, headers(type));
        return response.end(fs.readFileSync(file));
    }
    const glyph = /^\/glyph\/([^/]+)$/.exec(url.pathname);
    if (request.method === "GET" && glyph) {
        const name = decodeURIComponent(glyph[1]);
        if (!shown.has(name)) return refuse(response, 404, "no such glyph shown");
        response.writeHead(200, headers(Types.png));
        return response.end(bmpToPng(fs.readFileSync(path.join(glyphDir, name))));
    }
    if (request.method === "POST" && url.pathname === "/api") {
        if (!/^application\/json\b/.test(request.headers["content-type"] || ""))
            return refuse(response, 415, "requests are JSON only");
        let body = "";
        request.on("data", (data) => (body += data));
        request.on("end", () => {
            let object;
            try {
                object = JSON.parse(body);
            } catch (_) {
                return refuse(response, 400, "the body is not JSON");
            }
            command(object, (code, reply) => {
                response.writeHead(code, headers("application/json"));
                response.end(JSON.stringify(reply));
            });
        });
        return undefined;
    }
    return refuse(response, 404, "nothing here");
});

server.on("upgrade", (request, socket) => {
    const url = new URL(request.url, "http://" + address);
    if (url.pathname !== "/events" || tokenOf(request, url, true) !== token) {
        socket.end("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n");
        return;
    }
    const accept = crypto.createHash("sha1")
        .update(request.headers["sec-websocket-key"] + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11")
        .digest("base64");
    socket.write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        + `Sec-WebSocket-Accept: ${accept}\r\n\r\n`);
    sockets.add(socket);
    socket.on("drain", () => {
        if (socket.latestFrame) {
            const message = socket.latestFrame;
            socket.latestFrame = null;
            send(socket, message);
        }
    });
    // The page sends nothing but a close; anything else is read past.
    socket.on("data", (data) => {
        if ((data[0] & 0x0f) === 8) {
            socket.end(Buffer.from([0x88, 0]));
            sockets.delete(socket);
        }
    });
    socket.on("close", () => sockets.delete(socket));
    socket.on("error", () => sockets.delete(socket));
    send(socket, { type: "status", status: statusObject() });
    if (serial > 0) send(socket, frameMessage());
});

let address = "";
server.listen(Number(portArg || 0), "127.0.0.1", () => {
    address = "127.0.0.1:" + server.address().port;
    console.log(`listening http://${address} ${token}`);
});

function end() {
    clearInterval(timer);
    for (const socket of sockets) socket.destroy();
    server.close();
    process.exit(0);
}
process.on("SIGTERM", end);
process.on("SIGINT", end);
process.stdin.on("end", end);
process.stdin.resume();
