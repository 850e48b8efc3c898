// The client of the ZAN_POS web bridge (`zanpos serve`), as an ES module for a
// page bundler or Node. The bridge also serves it to pages as the classic
// script /zanpos-client.js (globals ZanPos, ZanPosObject, AutomationError,
// BridgeError), made from this file by the build.
//
//   import { ZanPos } from "zan-pos-client";
//   const pos = await ZanPos.connect({ token, onDialog: async box => 1 });
//   const octopus = await pos.create("ZAN_POS.clsOctopus");
//   const { result, args } = await octopus.call("mtdPollTxn", 0, 5, 0, 100);
//   const value = await octopus.get("RemainingValue");
//
// Outside a page pass what the page would have: base (the bridge's address,
// "http://127.0.0.1:8765"), WebSocket (the implementation: Node 22's global
// one, or a package's) and, to keep the session across restarts, storage
// (getItem/setItem/removeItem; by default the page's sessionStorage, else
// memory).
//
// One WebSocket per page carries the calls, the objects' events and the
// operator's boxes. Its first message shows the bridge's token, which never
// appears in an address. The page's session is kept in sessionStorage, so a
// reload of the same tab finds its session, and the boxes still waiting in
// it, again. A broken connection is retried with growing pauses.


// A member of the component raised an error: its number, description and
// source, as a late-bound caller sees them.
export class AutomationError extends Error {
  constructor(error) {
    super(`Error ${error.number}: ${error.description}`);
    this.name = "AutomationError";
    this.number = error.number;
    this.description = error.description;
    this.source = error.source;
  }
}

// The bridge refused the request (wrong token, unknown object, ...); status
// 0 when the connection broke before the answer came.
export class BridgeError extends Error {
  constructor(status, description) {
    super(`Bridge refused the request (${status}): ${description}`);
    this.name = "BridgeError";
    this.status = status;
    this.description = description;
  }
}

export class ZanPosObject {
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

const RETRY_FIRST_MS = 500;
const RETRY_LONGEST_MS = 10000;

// Where the session is kept when there is no sessionStorage (Node).
function memoryStorage() {
  const items = new Map();
  return {
    getItem: (key) => (items.has(key) ? items.get(key) : null),
    setItem: (key, value) => items.set(key, String(value)),
    removeItem: (key) => items.delete(key),
  };
}

export class ZanPos {
  // options: token (required), base (default: the page's own origin),
  // onDialog(box) -> answer number (or a promise of one), onDialogClosed(id),
  // onEvent(event), onStatus(text), onSession({ session, resumed }) after
  // every (re)connection, onLateReply(reply) for a call that ended while the
  // page was away, sessionKey (the sessionStorage key of the session);
  // outside a page also base, WebSocket and storage (see the top of the file).
  static async connect(options) {
    const pos = new ZanPos(options);
    await pos.ready();
    return pos;
  }

  constructor(options) {
    if (!options || !options.token) throw new Error("ZanPos.connect needs the bridge token");
    this.token = options.token;
    const page = typeof window !== "undefined" ? window : null;
    const base = options.base || (page && page.location.origin);
    if (!base) throw new Error("ZanPos.connect needs the bridge's address (base) outside a page");
    this.base = base.replace(/\/+$/, "");
    this.WebSocket = options.WebSocket || globalThis.WebSocket;
    if (!this.WebSocket) throw new Error("ZanPos.connect needs a WebSocket implementation here");
    this.storage = options.storage || (typeof sessionStorage !== "undefined" ? sessionStorage : memoryStorage());
    this.onDialog = options.onDialog || (() => null);
    this.onDialogClosed = options.onDialogClosed || (() => {});
    this.onEvent = options.onEvent || (() => {});
    this.onStatus = options.onStatus || (() => {});
    this.onSession = options.onSession || (() => {});
    this.onLateReply = options.onLateReply || (() => {});
    this.sessionKey = options.sessionKey || "zanposSession";
    this.session = this.storage.getItem(this.sessionKey);
    this.closed = false;
    this.socket = null;
    this.nextId = 1;
    this.pending = new Map();  // request id -> { resolve, reject }
    this.retryMs = RETRY_FIRST_MS;
    this.waiters = [];  // resolved at the next hello
    this.refused = null;
    this.open();
  }

  // Resolves once the socket is open and the session known; rejects when the
  // bridge refused the token.
  ready() {
    if (this.refused) return Promise.reject(this.refused);
    if (this.socket && this.socket.readyState === this.WebSocket.OPEN && this.session && this.greeted) {
      return Promise.resolve();
    }
    return new Promise((resolve, reject) => this.waiters.push({ resolve, reject }));
  }

  // A new token (the bridge was started with --new-token): reconnects with it.
  setToken(token) {
    this.token = token;
    this.refused = null;
    this.retryMs = RETRY_FIRST_MS;
    if (this.socket) this.socket.close();
    else this.open();
  }

  open() {
    if (this.closed) return;
    clearTimeout(this.retryTimer);
    this.greeted = false;
    const socket = new this.WebSocket(this.base.replace(/^http/, "ws") + "/ws");
    this.socket = socket;
    socket.onopen = () => {
      const hello = { token: this.token };
      if (this.session) hello.session = this.session;
      socket.send(JSON.stringify(hello));
    };
    socket.onmessage = (m) => this.dispatch(JSON.parse(m.data));
    socket.onclose = () => {
      if (this.socket !== socket) return;
      this.socket = null;
      this.greeted = false;
      // The outcome of a call under way is unknown here; the bridge sends it
      // to this session as a late reply.
      for (const { reject } of this.pending.values()) {
        reject(new BridgeError(0, "the connection to the bridge broke before the answer came"));
      }
      this.pending.clear();
      if (this.closed || this.refused) return;
      const wait = this.retryMs;
      this.retryMs = Math.min(this.retryMs * 2, RETRY_LONGEST_MS);
      this.onStatus(`reconnecting in ${Math.ceil(wait / 1000)} s`);
      this.retryTimer = setTimeout(() => this.open(), wait);
    };
  }

  async create(progId) {
    const answer = await this.request("/api/create", { session: this.session, progId });
    return new ZanPosObject(this, answer.object, answer.class);
  }

  async classes() {
    return (await this.request("/api/classes", {})).classes;
  }

  // Ends the session for good: the bridge releases its objects. (A page that
  // only goes away keeps it: the boxes it left wait for its return.)
  async close() {
    if (this.closed) return;
    try {
      await this.request("/api/session/close", { session: this.session });
    } finally {
      this.closed = true;
      this.storage.removeItem(this.sessionKey);
      if (this.socket) this.socket.close();
    }
  }

  // Sends an API request over the socket; resolves with the answer, rejects
  // with AutomationError or BridgeError.
  async request(path, body) {
    await this.ready();
    const id = this.nextId++;
    const answer = await new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      this.socket.send(JSON.stringify({ id, path, body }));
    });
    if (answer.status !== 200) {
      const description = (answer.body && answer.body.error && answer.body.error.description) || "refused";
      throw new BridgeError(answer.status, description);
    }
    if (answer.body && answer.body.error) throw new AutomationError(answer.body.error);
    return answer.body;
  }

  dispatch(message) {
    switch (message.type) {
      case "hello": {
        const resumed = message.resumed && message.session === this.session;
        this.session = message.session;
        this.storage.setItem(this.sessionKey, this.session);
        this.greeted = true;
        this.retryMs = RETRY_FIRST_MS;
        this.onStatus("connected");
        this.onSession({ session: this.session, resumed });
        for (const w of this.waiters.splice(0)) w.resolve();
        break;
      }
      case "error":
        // The token was refused: no point in retrying until a new one comes.
        this.refused = new BridgeError(message.status, message.description);
        this.onStatus(`refused: ${message.description}`);
        for (const w of this.waiters.splice(0)) w.reject(this.refused);
        break;
      case "replaced":
      case "sessionEnded":
        // Another tab took this session over, or it ended: start a new one.
        this.session = null;
        this.storage.removeItem(this.sessionKey);
        break;
      case "reply": {
        const waiting = this.pending.get(message.id);
        this.pending.delete(message.id);
        if (waiting) waiting.resolve(message);
        break;
      }
      case "lateReply":
        this.onLateReply(message);
        break;
      case "dialog":
        this.answerDialog(message);
        break;
      case "dialogClosed":
        this.onDialogClosed(message.dialog, message);
        break;
      case "event":
        this.onEvent(message);
        break;
      default:
        break;
    }
  }

  async answerDialog(box) {
    const answer = await this.onDialog(box);
    if (typeof answer !== "number") return;  // left to the unattended answer
    try {
      await this.request("/api/dialog", { session: this.session, dialog: box.dialog, answer });
    } catch (e) {
      // Too late: the box timed out and took the unattended answer.
      if (!(e instanceof BridgeError && (e.status === 409 || e.status === 0))) throw e;
    }
  }
}
