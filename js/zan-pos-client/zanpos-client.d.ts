// Type declarations of zanpos-client.mjs, the client of the ZAN_POS web bridge.

/** A value that crosses the bridge: texts, numbers, Booleans and null. */
export type Value = string | number | boolean | null;

/** What a member answers: its result, and every argument after the call
 * (by-reference parameters show what the member wrote back; arguments that
 * carry a secret come back as "***"). */
export interface CallAnswer {
  result: Value;
  args: Value[];
}

/** An operator box the component raised; answer with one of its buttons. */
export interface DialogMessage {
  type: "dialog";
  dialog: number;
  object: string;
  title: string;
  text: string;
  buttons: { answer: number; label: string }[];
  icon: "none" | "critical" | "question" | "exclamation" | "information";
  systemModal: boolean;
}

/** A box went away: answered by this page or closed by its timeout. */
export interface DialogClosedMessage {
  type: "dialogClosed";
  dialog: number;
  answer: number;
  answeredBy: "page" | "timeout";
}

/** An event one of the session's objects raised. */
export interface EventMessage {
  type: "event";
  object: string;
  name: string;
  args: Value[];
}

/** The answer to a call that ended while the page was away. */
export interface LateReplyMessage {
  type: "lateReply";
  [member: string]: unknown;
}

/** A WebSocket implementation: the page's own, Node's global one, or a
 * package's with the same interface. */
export interface WebSocketLike {
  readonly readyState: number;
  onopen: ((event: unknown) => void) | null;
  onmessage: ((event: { data: string }) => void) | null;
  onclose: ((event: unknown) => void) | null;
  send(data: string): void;
  close(): void;
}
export interface WebSocketConstructor {
  new (url: string): WebSocketLike;
  readonly OPEN: number;
}

/** Where the session is kept (sessionStorage in a page). */
export interface SessionStorageLike {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export interface ConnectOptions {
  /** The bridge's token (zanpos serve prints where it is kept). */
  token: string;
  /** The bridge's address, e.g. "http://127.0.0.1:8765"; in a page, its own origin by default. */
  base?: string;
  /** The WebSocket implementation; globalThis.WebSocket by default. */
  WebSocket?: WebSocketConstructor;
  /** Where the session is kept; sessionStorage in a page, else memory. */
  storage?: SessionStorageLike;
  /** The sessionStorage key of the session ("zanposSession"). */
  sessionKey?: string;
  /** Answers a box: an answer number, or anything else to leave it to its timeout. */
  onDialog?: (box: DialogMessage) => number | null | undefined | Promise<number | null | undefined>;
  onDialogClosed?: (dialog: number, message: DialogClosedMessage) => void;
  onEvent?: (event: EventMessage) => void;
  onStatus?: (text: string) => void;
  onSession?: (session: { session: string; resumed: boolean }) => void;
  onLateReply?: (reply: LateReplyMessage) => void;
}

/** A member of the component raised an error. */
export class AutomationError extends Error {
  constructor(error: { number: number; description: string; source: string });
  readonly number: number;
  readonly description: string;
  readonly source: string;
}

/** The bridge refused the request; status 0 when the connection broke first. */
export class BridgeError extends Error {
  constructor(status: number, description: string);
  readonly status: number;
  readonly description: string;
}

/** An object of the component, created by ProgID in the bridge. */
export class ZanPosObject {
  readonly pos: ZanPos;
  readonly id: string;
  readonly className: string;
  call(member: string, ...args: Value[]): Promise<CallAnswer>;
  get(property: string): Promise<Value>;
  set(property: string, value: Value): Promise<void>;
  release(): Promise<void>;
}

export class ZanPos {
  static connect(options: ConnectOptions): Promise<ZanPos>;
  constructor(options: ConnectOptions);
  readonly session: string | null;
  ready(): Promise<void>;
  setToken(token: string): void;
  create(progId: string): Promise<ZanPosObject>;
  classes(): Promise<unknown[]>;
  close(): Promise<void>;
  request(path: string, body: object): Promise<any>;
}
