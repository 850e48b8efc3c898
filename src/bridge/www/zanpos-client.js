// A small client for the ZAN_POS web bridge (`zanpos serve`). Include it with
// <script src="http://127.0.0.1:8765/zanpos-client.js"></script>; it defines
// the globals ZanPos, ZanPosObject, AutomationError and BridgeError.
//
//   const pos = await ZanPos.connect({ token, onDialog: async box => 1 });
//   const octopus = await pos.create("ZAN_POS.clsOctopus");
//   const { result, args } = await octopus.call("mtdPollTxn", 0, 5, 0, 100);
//   const value = await octopus.get("RemainingValue");
//
// Every request carries the bridge's token in the Authorization header. The
// bridge sends object events and operator boxes over one event stream, read
// here with fetch so that the token never appears in an address.
"use strict";

// A member of the component raised an error: its number, description and
// source, as a late-bound caller sees them.
class AutomationError extends Error {
  constructor(error) {
    super(`Error ${error.number}: ${error.description}`);
    this.name = "AutomationError";
    this.number = error.number;
    this.description = error.description;
    this.source = error.source;
  }
}

// The bridge refused the request (wrong token, unknown object, ...).
class BridgeError extends Error {
  constructor(status, description) {
    super(`Bridge refused the request (${status}): ${description}`);
    this.name = "BridgeError";
    this.status = status;
    this.description = description;
  }
}

class ZanPosObject {
  constructor(pos, id, className) {
    this.pos = pos;
    this.id = id;
    this.className = className;
  }

  // Calls a member by name; answers { result, args }, where args holds every
  // argument after the call (by-reference parameters show what the member
  // wrote back).
  call(member, ...args) {
    return this.pos.request("/api/call", { object: this.id, member, args });
  }

  async get(property) {
    return (await this.pos.request("/api/get", { object: this.id, property })).result;
  }

  async set(property, value) {
    await this.pos.request("/api/set", { object: this.id, property, value });
  }

  async release() {
    await this.pos.request("/api/release", { object: this.id });
  }
}

class ZanPos {
  // options: token (required), base (default: the page's own origin),
  // onDialog(box) -> answer number (or a promise of one), onDialogClosed(id),
  // onEvent(event), onStatus(text).
  static async connect(options) {
    const pos = new ZanPos(options);
    const opened = await pos.request("/api/session", {});
    pos.session = opened.session;
    pos.listen();
    return pos;
  }

  constructor(options) {
    if (!options || !options.token) throw new Error("ZanPos.connect needs the bridge token");
    this.token = options.token;
    this.base = (options.base || window.location.origin).replace(/\/+$/, "");
    this.onDialog = options.onDialog || (() => null);
    this.onDialogClosed = options.onDialogClosed || (() => {});
    this.onEvent = options.onEvent || (() => {});
    this.onStatus = options.onStatus || (() => {});
    this.session = null;
    this.closed = false;
    this.stream = null;
    window.addEventListener("pagehide", () => this.close());
  }

  async create(progId) {
    const answer = await this.request("/api/create", { session: this.session, progId });
    return new ZanPosObject(this, answer.object, answer.class);
  }

  async classes() {
    return (await this.request("/api/classes")).classes;
  }

  // Ends the session: the bridge releases its objects.
  close() {
    if (this.closed) return;
    this.closed = true;
    if (this.stream) this.stream.abort();
    if (this.session) {
      fetch(this.base + "/api/session/close", {
        method: "POST",
        keepalive: true,
        headers: this.headers(),
        body: JSON.stringify({ session: this.session }),
      }).catch(() => {});
    }
  }

  headers() {
    return { Authorization: "Bearer " + this.token, "Content-Type": "application/json" };
  }

  // POSTs body (GETs without one); resolves with the answer, rejects with
  // AutomationError or BridgeError.
  async request(path, body) {
    const init = body === undefined
      ? { method: "GET", headers: this.headers() }
      : { method: "POST", headers: this.headers(), body: JSON.stringify(body) };
    const response = await fetch(this.base + path, init);
    let answer = null;
    try {
      answer = await response.json();
    } catch (e) {
      throw new BridgeError(response.status, "the answer was not JSON");
    }
    if (!response.ok) {
      throw new BridgeError(response.status, (answer && answer.error && answer.error.description) || response.statusText);
    }
    if (answer && answer.error) throw new AutomationError(answer.error);
    return answer;
  }

  // Reads the event stream for as long as the page is open, reconnecting
  // after a break.
  async listen() {
    while (!this.closed) {
      this.stream = new AbortController();
      try {
        const response = await fetch(`${this.base}/api/events?session=${encodeURIComponent(this.session)}`, {
          headers: { Authorization: "Bearer " + this.token },
          signal: this.stream.signal,
        });
        if (response.status === 404) {
          this.onStatus("session ended");
          this.closed = true;
          return;
        }
        if (!response.ok || !response.body) throw new Error("event stream refused: " + response.status);
        this.onStatus("connected");
        await this.readStream(response.body.getReader());
      } catch (e) {
        if (this.closed) return;
      }
      this.onStatus("reconnecting");
      await new Promise((resolve) => setTimeout(resolve, 1000));
    }
  }

  async readStream(reader) {
    const decoder = new TextDecoder();
    let buffer = "";
    for (;;) {
      const { value, done } = await reader.read();
      if (done) return;
      buffer += decoder.decode(value, { stream: true });
      let end;
      while ((end = buffer.indexOf("\n\n")) >= 0) {
        const block = buffer.slice(0, end);
        buffer = buffer.slice(end + 2);
        for (const line of block.split("\n")) {
          if (line.startsWith("data: ")) this.dispatch(JSON.parse(line.slice(6)));
        }
      }
    }
  }

  dispatch(event) {
    if (event.type === "dialog") {
      this.answerDialog(event);
    } else if (event.type === "dialogClosed") {
      this.onDialogClosed(event.dialog, event);
    } else if (event.type === "event") {
      this.onEvent(event);
    }
  }

  async answerDialog(box) {
    const answer = await this.onDialog(box);
    if (typeof answer !== "number") return;  // left to the unattended answer
    try {
      await this.request("/api/dialog", { session: this.session, dialog: box.dialog, answer });
    } catch (e) {
      // Too late: the box timed out and took the unattended answer.
      if (!(e instanceof BridgeError && e.status === 409)) throw e;
    }
  }
}

window.ZanPos = ZanPos;
window.ZanPosObject = ZanPosObject;
window.AutomationError = AutomationError;
window.BridgeError = BridgeError;
