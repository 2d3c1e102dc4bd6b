// SPDX-License-Identifier: MIT
// Draws the banner's row on a canvas from its frames, with the banner's own glyph pictures: cell i
// at x = (i - shift) x pitch, each picture at its natural size cut to its cell, on black. Every
// design pixel becomes a whole number of device pixels, so the row stays as sharp as the window's.

const CacheLimit = 1024;
const RetryMs = 3000;

export class Mirror {
    // fit(width, height) gives { factor, cssWidth, cssHeight } for a row of width x height design
    // pixels: factor the whole device pixels a design pixel takes, the CSS size the canvas shows at.
    constructor(canvas, connection, fit, options = {}) {
        this.canvas = canvas;
        this.context = canvas.getContext("2d", { alpha: true });
        this.connection = connection;
        this.fit = fit;
        this.transparent = Boolean(options.transparent);
        this.pictures = new Map(); // name -> { bitmap, failedAt, loading }
        this.frame = null;
        this.pending = false;
        this.drawnSerial = -1;
        this.size = "";
        connection.on("frame", (frame) => this.show(frame));
        window.addEventListener("resize", () => {
            this.size = "";
            this.redraw();
        });
    }

    show(frame) {
        if (!Array.isArray(frame.glyphs) || !(frame.pitch > 0) || !(frame.height > 0)) return;
        this.frame = frame;
        this.redraw();
    }

    // Frames that come faster than the display shows them fold into the latest, as the window's do.
    redraw() {
        if (this.pending || !this.frame) return;
        this.pending = true;
        requestAnimationFrame(() => {
            this.pending = false;
            this.draw();
        });
    }

    picture(name) {
        if (!name) return null;
        let entry = this.pictures.get(name);
        if (entry && (entry.bitmap || entry.loading)) return entry.bitmap;
        if (entry && performance.now() - entry.failedAt < RetryMs) return null;
        if (this.pictures.size >= CacheLimit) this.forgetUnused();
        entry = { bitmap: null, failedAt: 0, loading: true };
        this.pictures.set(name, entry);
        this.connection
            .glyph(name)
            .then((bitmap) => {
                entry.bitmap = bitmap;
                if (this.frame && this.frame.glyphs.includes(name)) this.redraw();
            })
            .catch(() => {
                entry.failedAt = performance.now();
            })
            .finally(() => {
                entry.loading = false;
            });
        return null;
    }

    // A canvas centred in an odd number of pixels would stand half a pixel off and blur: moved
    // back onto the device's pixel grid.
    snap() {
        const canvas = this.canvas;
        canvas.style.transform = "";
        const ratio = window.devicePixelRatio || 1;
        const box = canvas.getBoundingClientRect();
        const off = (value) => {
            const device = value * ratio;
            return (device - Math.round(device)) / ratio;
        };
        const x = off(box.left);
        const y = off(box.top);
        if (x || y) canvas.style.transform = `translate(${-x}px, ${-y}px)`;
    }

    forgetUnused() {
        const used = new Set(this.frame ? this.frame.glyphs : []);
        for (const [name, entry] of this.pictures) {
            if (used.has(name) || entry.loading) continue;
            if (entry.bitmap) entry.bitmap.close();
            this.pictures.delete(name);
        }
    }

    draw() {
        const frame = this.frame;
        const cells = Math.max(1, Math.min(frame.cells | 0, frame.glyphs.length) || frame.glyphs.length);
        const pitch = frame.pitch;
        const height = frame.height;
        const shift = Math.min(Math.max(Number(frame.shift) || 0, 0), 1);
        const { factor, cssWidth, cssHeight } = this.fit(cells * pitch, height);

        const size = [cells, pitch, height, factor, cssWidth, cssHeight].join(" ");
        if (size !== this.size) {
            this.size = size;
            this.canvas.width = cells * pitch * factor;
            this.canvas.height = height * factor;
            this.canvas.style.width = cssWidth;
            this.canvas.style.height = cssHeight;
            this.snap();
        }
        const context = this.context;
        context.imageSmoothingEnabled = false;
        if (this.transparent) context.clearRect(0, 0, this.canvas.width, this.canvas.height);
        else {
            context.fillStyle = "#000";
            context.fillRect(0, 0, this.canvas.width, this.canvas.height);
        }

        const cellWidth = pitch * factor;
        const drawn = [];
        let complete = true;
        for (let i = 0; i < frame.glyphs.length; ++i) {
            const name = frame.glyphs[i];
            const x = Math.round((i - shift) * cellWidth);
            if (x >= this.canvas.width || x + cellWidth <= 0) {
                drawn.push(null);
                continue;
            }
            const bitmap = this.picture(name);
            if (!bitmap) {
                if (name) complete = false;
                drawn.push(name ? null : "");
                continue;
            }
            context.save();
            context.beginPath();
            context.rect(x, 0, cellWidth, height * factor);
            context.clip();
            context.drawImage(bitmap, x, 0, bitmap.width * factor, bitmap.height * factor);
            context.restore();
            drawn.push(name);
        }
        this.drawnSerial = frame.serial;
        this.canvas.dataset.serial = String(frame.serial);
        // For whoever follows the mirror (the browser test): which picture each cell got, null
        // where one is still on its way or the cell lies outside the row.
        this.canvas.dispatchEvent(
            new CustomEvent("drawn", {
                detail: { serial: frame.serial, cells, shift, factor, glyphs: drawn, complete },
            }),
        );
    }
}

// Whole device pixels per design pixel: the largest that fits, at least one.
export function wholeFactor(width, height, availableWidth, availableHeight) {
    const ratio = window.devicePixelRatio || 1;
    const across = Math.floor((availableWidth * ratio) / width);
    const down = availableHeight > 0 ? Math.floor((availableHeight * ratio) / height) : across;
    return Math.max(1, Math.min(across, down));
}
