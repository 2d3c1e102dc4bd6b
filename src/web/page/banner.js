// SPDX-License-Identifier: MIT
// The overlay: the row alone, for a stream's browser source or a TV. ?scale=N makes a design
// pixel N CSS pixels; without it the row takes the largest whole factor the window holds.
// ?background=transparent leaves everything but the glyph pictures see-through.
import { Connection, takeToken } from "/static/connection.js";
import { Mirror, wholeFactor } from "/static/mirror.js";

const token = takeToken();
const params = new URLSearchParams(window.location.search);
const transparent = params.get("background") === "transparent";
const forced = Number.parseInt(params.get("scale") || "", 10);

if (transparent) document.documentElement.classList.add("transparent");

function fit(width, height) {
    const ratio = window.devicePixelRatio || 1;
    const factor =
        forced > 0
            ? Math.max(1, Math.round(forced * ratio))
            : wholeFactor(width, height, window.innerWidth, window.innerHeight);
    return { factor, cssWidth: (width * factor) / ratio + "px", cssHeight: (height * factor) / ratio + "px" };
}

const connection = new Connection(token);
const mirror = new Mirror(document.getElementById("row"), connection, fit, { transparent });
connection.on("status", (status) => {
    if (typeof status.text === "string")
        mirror.canvas.setAttribute("aria-label", "The banner's row: " + status.text);
});
connection.open();
