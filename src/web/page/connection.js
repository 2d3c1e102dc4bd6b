// SPDX-License-Identifier: MIT
// The page's one way to the banner: its token, POST /api, the glyph pictures and the /events
// socket. Nothing here talks to anything but the address the page came from.

const TokenKey = "vantrel-token";

// The token arrives once in the address (?token=); it is kept for this tab only and taken out of
// the address bar and history, so a shared screen or a bookmark does not carry it.
export function takeToken() {
    const url = new URL(window.location.href);
    const given = url.searchParams.get("token");
    if (given !== null) {
        try {
            sessionStorage.setItem(TokenKey, given);
        } catch (_) {
            // Storage may be off; the token then lives as long as the page.
        }
        url.searchParams.delete("token");
        history.replaceState(history.state, "", url.pathname + url.search + url.hash);
        return given;
    }
    try {
        return sessionStorage.getItem(TokenKey) || "";
    } catch (_) {
        return "";
    }
}

export class Connection {
    constructor(token) {
        this.token = token;
        this.handlers = { status: [], event: [], frame: [], connection: [] };
        this.socket = null;
        this.retryMs = 500;
        this.closed = false;
    }

    on(kind, handler) {
        this.handlers[kind].push(handler);
    }

    emit(kind, value) {
        for (const handler of [...this.handlers[kind]]) handler(value);
    }

    headers(extra) {
        const headers = Object.assign({}, extra);
        if (this.token) headers.Authorization = "Bearer " + this.token;
        return headers;
    }

    // One command, as the control socket takes it; resolves with the HTTP status and the reply
    // object, which carries "ok" and, on failure, "error".
    async command(request) {
        let response;
        try {
            response = await fetch("/api", {
                method: "POST",
                headers: this.headers({ "Content-Type": "application/json" }),
                body: JSON.stringify(request),
                cache: "no-store",
                credentials: "same-origin",
            });
        } catch (_) {
            return { status: 0, reply: { ok: false, error: "the banner cannot be reached" } };
        }
        // Refusals before a command (a bad token, too many requests) may be one line of text.
        const body = (await response.text().catch(() => "")).trim();
        let reply;
        try {
            reply = JSON.parse(body);
        } catch (_) {
            reply = { ok: false, error: body || "the banner answered " + response.status };
        }
        if (typeof reply !== "object" || reply === null) reply = { ok: false, error: "an unreadable reply" };
        return { status: response.status, reply };
    }

    async glyph(name) {
        const response = await fetch("/glyph/" + encodeURIComponent(name), {
            headers: this.headers(),
            cache: "no-store",
            credentials: "same-origin",
        });
        if (!response.ok) throw new Error("glyph " + name + ": " + response.status);
        return createImageBitmap(await response.blob());
    }

    open() {
        this.closed = false;
        const scheme = window.location.protocol === "https:" ? "wss:" : "ws:";
        const url = scheme + "//" + window.location.host + "/events?token=" + encodeURIComponent(this.token);
        const socket = new WebSocket(url);
        this.socket = socket;
        this.emit("connection", "connecting");
        socket.addEventListener("open", () => {
            this.retryMs = 500;
            this.emit("connection", "open");
        });
        socket.addEventListener("message", (message) => {
            let data;
            try {
                data = JSON.parse(message.data);
            } catch (_) {
                return;
            }
            if (data.type === "frame") this.emit("frame", data);
            else if (data.type === "status" && data.status) this.emit("status", data.status);
            else if (data.type === "event" && data.event) this.emit("event", data.event);
        });
        socket.addEventListener("close", () => {
            if (this.socket !== socket) return;
            this.socket = null;
            if (this.closed) return;
            this.emit("connection", "closed");
            // A banner that restarts or a phone that wakes comes back without a reload.
            setTimeout(() => {
                if (!this.closed && !this.socket) this.open();
            }, this.retryMs);
            this.retryMs = Math.min(this.retryMs * 2, 8000);
        });
    }

    close() {
        this.closed = true;
        if (this.socket) this.socket.close();
        this.socket = null;
    }
}
