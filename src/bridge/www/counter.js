// The sample counter page: drives the component through the bridge with the
// client of zanpos-client.js. Members are called by name, so a feature whose
// class or member is not in this build shows the automation error instead.
"use strict";

const $ = (id) => document.getElementById(id);
const TOKEN_KEY = "zanposBridgeToken";

let pos = null;
const objects = new Map();  // ProgID -> ZanPosObject, created on first use

async function object(progId) {
  if (!objects.has(progId)) objects.set(progId, await pos.create(progId));
  return objects.get(progId);
}

const octopus = () => object("ZAN_POS.clsOctopus");

// ---- results --------------------------------------------------------------

// What went wrong, in words a cashier can act on.
function describe(error) {
  if (error instanceof AutomationError) return `Error ${error.number}: ${error.description} (${error.source})`;
  if (error instanceof BridgeError) {
    switch (error.status) {
      case 0: return "the connection to the bridge broke; the page reconnects by itself, then try again";
      case 401: return "the bridge does not accept this token: open the address zanpos serve printed, " +
        "or paste the token from its token file";
      case 404: return "the bridge no longer knows this object (it restarted or the page was idle); try again";
      case 409: return "that box was already answered or timed out";
      default: return `the bridge refused the request (${error.status}): ${error.description}`;
    }
  }
  return error.message;
}

function show(text, failed) {
  const result = $("result");
  result.textContent = text;
  result.classList.toggle("failed", Boolean(failed));
  const entry = document.createElement("li");
  entry.textContent = `${new Date().toLocaleTimeString()}  ${text}`;
  $("log").prepend(entry);
}

// Runs one counter action with the buttons held; its text, or its failure,
// becomes the result line. Argument values are never shown: some are secrets.
async function run(label, work) {
  const buttons = document.querySelectorAll("main button");
  buttons.forEach((b) => (b.disabled = true));
  try {
    show(`${label}: ${await work()}`, false);
  } catch (error) {
    show(`${label} failed: ${describe(error)}`, true);
  } finally {
    buttons.forEach((b) => (b.disabled = false));
  }
}

// A card-terminal member that answers a Boolean: False is a failure, with the
// reader's last result code when it left one.
async function terminal(member, ...args) {
  const oct = await octopus();
  const { result } = await oct.call(member, ...args);
  if (result === false) {
    const code = await oct.get("ErrCode");
    let why = "";
    if (code && code !== "0") why = ` (${code}: ${(await oct.call("mtdErrDesc", code)).result})`;
    throw new Error(`${member} returned False${why}`);
  }
  return result;
}

// ---- money ----------------------------------------------------------------
// The reader counts in its own unit, ten cents; the cashier in dollars and
// cents.

const CENTS_PER_UNIT = 10;

function dollars(units) {
  const cents = Number(units) * CENTS_PER_UNIT;
  const sign = cents < 0 ? "-" : "";
  return `${sign}$${(Math.abs(cents) / 100).toFixed(2)}`;
}

// "10.50" -> 105 reader units; an amount the reader cannot take is refused
// in words.
function amount() {
  const text = $("amount").value.trim().replace(/^\$/, "");
  if (!/^\d+(\.\d{1,2})?$/.test(text)) throw new Error("enter the amount in dollars and cents, for example 10.50");
  const [whole, fraction = ""] = text.split(".");
  const cents = Number(whole) * 100 + Number(fraction.padEnd(2, "0"));
  if (cents === 0) throw new Error("the amount must be more than $0.00");
  if (cents % CENTS_PER_UNIT !== 0) throw new Error("the card reader takes amounts in steps of 10 cents");
  const units = cents / CENTS_PER_UNIT;
  if (units > 2147483647) throw new Error("the amount is too large");
  return units;
}

async function showCard() {
  const oct = await octopus();
  $("card-no").textContent = (await oct.get("CardNo")) || "-";
  const value = await oct.get("RemainingValue");
  $("card-value").textContent = dollars(value);
  return value;
}

// The receipt number is a whole number; the next sale takes the next one,
// as wide as this one.
function receiptNumber() {
  const text = $("receipt-no").value.trim();
  if (!/^\d{1,10}$/.test(text)) throw new Error("the receipt number must be a whole number, for example 0001");
  return text;
}

function advanceReceipt(used) {
  $("receipt-no").value = String(Number(used) + 1).padStart(used.length, "0");
}

const receipt = () => ({ no: receiptNumber(), user: $("operator").value, club: $("clubhouse").value });
let lastSale = null;  // what the sale receipt prints

// ---- operator boxes ---------------------------------------------------------

const boxes = [];  // waiting to be shown, one at a time
let current = null;  // { box, resolve }

function nextBox() {
  if (current || boxes.length === 0) return;
  current = boxes.shift();
  const { box } = current;
  const dialog = $("operator-dialog");
  dialog.className = box.icon;
  $("operator-title").textContent = box.title;
  $("operator-text").textContent = box.text;
  const row = $("operator-buttons");
  row.replaceChildren();
  for (const button of box.buttons) {
    const b = document.createElement("button");
    b.type = "button";
    b.id = `operator-button-${button.label}`;
    b.textContent = button.label;
    b.addEventListener("click", () => closeBox(box.dialog, button.answer));
    row.append(b);
  }
  dialog.showModal();
}

function closeBox(id, answer) {
  if (current && current.box.dialog === id) {
    const { resolve } = current;
    current = null;
    $("operator-dialog").close();
    resolve(answer);
    nextBox();
    return;
  }
  const waiting = boxes.findIndex((w) => w.box.dialog === id);
  if (waiting >= 0) boxes.splice(waiting, 1)[0].resolve(answer);
}

function askOperator(box) {
  // A box sent again after the stream reconnected is already here.
  if ((current && current.box.dialog === box.dialog) || boxes.some((w) => w.box.dialog === box.dialog)) return null;
  return new Promise((resolve) => {
    boxes.push({ box, resolve });
    nextBox();
  });
}

// ---- events -----------------------------------------------------------------

function onEvent(event) {
  if (event.name === "FileTransferProgress") {
    const [done, total] = event.args;
    const bar = $("transfer-progress");
    bar.max = Math.max(total, 1);
    bar.value = done;
    $("transfer-text").textContent = `${done} of ${total} bytes`;
  }
}

// ---- actions ----------------------------------------------------------------

function historyRows(text) {
  const body = $("history").querySelector("tbody");
  body.replaceChildren();
  let records = [];
  try {
    records = JSON.parse(text).TxnHist || [];
  } catch (e) {
    records = [];
  }
  for (const r of records) {
    const row = document.createElement("tr");
    for (const cell of [r.SPID, r.TxnAmt, r.TxnTime, r.MachID]) {
      const td = document.createElement("td");
      td.textContent = cell;
      row.append(td);
    }
    body.append(row);
  }
  $("history").hidden = records.length === 0;
  return records.length;
}

const actions = {
  "btn-authorise": () => run("Authorise", async () => {
    await terminal("mtdAuthorise", $("access-token").value);
    return "authorised";
  }),
  "btn-open": () => run("Open reader", async () => {
    await terminal("mtdInitComm");
    $("device-id").textContent = String(await (await octopus()).get("DeviceID"));
    return "reader open";
  }),
  "btn-close": () => run("Close reader", async () => {
    await terminal("mtdPortClose");
    return "reader closed";
  }),
  "btn-read": () => run("Read card", async () => {
    await terminal("mtdEnquireRemaining");
    await showCard();
    return `card ${$("card-no").textContent}, value ${$("card-value").textContent}`;
  }),
  "btn-history": () => run("Last transactions", async () => {
    await terminal("mtdEnquireLastTenTxn");
    await showCard();
    return `${historyRows(await (await octopus()).get("JSONTxnHist"))} transactions`;
  }),
  "btn-poll": () => run("Poll for card", async () => {
    await terminal("mtdPollTxn", 0, 1, 0, amount());
    await showCard();
    return `card ${$("card-no").textContent}, value ${$("card-value").textContent}`;
  }),
  "btn-show-amount": () => run("Show amount", async () => {
    const units = amount();
    await terminal("mtdDisplayAmount", units);
    return `${dollars(units)} shown on the reader`;
  }),
  "btn-pay": () => run("Card payment", async () => {
    const units = amount();
    const r = receipt();
    await terminal("mtdDeductTxn", units, r.no, r.user, r.club, `${r.club}-${r.no}`);
    const left = await showCard();
    lastSale = { ...r, card: $("card-no").textContent, paid: units, left, time: new Date() };
    advanceReceipt(r.no);
    return `paid ${dollars(units)}, value left ${dollars(left)}`;
  }),
  "btn-add-value": () => run("Add value", async () => {
    const units = amount();
    const r = receipt();
    await terminal("mtdAddValueTxn", units, 0, r.no, r.user, r.club, `${r.club}-${r.no}`);
    const now = await showCard();
    advanceReceipt(r.no);
    return `added ${dollars(units)}, value now ${dollars(now)}`;
  }),
  "btn-print": () => run("Print receipt", async () => {
    if (!lastSale) throw new Error("there is no sale to print yet: take a card payment first");
    const printer = await object("ZAN_POS.clsReceiptPrinter");
    // A fresh page on the printer, so that receipts never print over each other.
    await printer.call("IfInitPrinter");
    const s = lastSale;
    const header = { headerDetail: [{ EngName: "Clubhouse", ChiName: "會所", Value: s.club }] };
    const detail = { receiptDetail: [
      { EngName: "Receipt No.", ChiName: "收據編號", Value: s.no },
      { EngName: "Date/Time", ChiName: "日期/時間", Value: s.time.toLocaleString("en-GB") },
      { EngName: "Operator", ChiName: "工作人員", Value: s.user },
      { EngName: "Octopus No.", ChiName: "八達通號碼", Value: s.card },
      { EngName: "Amount Paid", ChiName: "已付金額", Value: dollars(s.paid) },
      { EngName: "Remaining Value", ChiName: "餘額", Value: dollars(s.left) },
    ] };
    const { result } = await printer.call("mtdPrintReceipt", JSON.stringify(header), JSON.stringify(detail));
    if (result === false) throw new Error(`the receipt was not printed: ${await printer.get("PrintErrDesc")}`);
    return `receipt ${s.no} printed`;
  }),
  "btn-drawer": () => run("Open drawer", async () => {
    const drawer = await object("ZAN_POS.clsCashDrawer");
    await drawer.call("mtdOpenCashDrawer", "", true);
    return "drawer opened";
  }),
  "btn-resident": () => run("Resident look-up", async () => {
    const habitra = await object("ZAN_POS.clsHabitra");
    await habitra.call("mtdInitDB", $("db-server").value, $("db-name").value, $("db-user").value,
      $("db-password").value);
    const { result } = await habitra.call("mtdGetPersonInfoByPID", $("resident-pid").value);
    if (result === false) throw new Error("the look-up failed");
    const text = await habitra.get("JSONResult");
    $("resident-result").textContent = text;
    return "found";
  }),
  "btn-download": () => run("Download", async () => {
    const ftp = await object("ZAN_POS.clsFTP");
    $("transfer-progress").value = 0;
    const opened = await ftp.call("OpenConnection", $("ftp-server").value, $("ftp-user").value,
      $("ftp-password").value);
    if (opened.result === false) throw new Error(await ftp.get("SimpleLastErrorMessage"));
    try {
      const { result } = await ftp.call("FTPDownloadFile", $("ftp-local").value, $("ftp-remote").value);
      if (result === false) throw new Error(await ftp.get("SimpleLastErrorMessage"));
    } finally {
      await ftp.call("CloseConnection");
    }
    return "file downloaded";
  }),
};

// ---- start ------------------------------------------------------------------

function setStatus(text) {
  $("bridge-status").textContent = text;
  $("bridge-status").classList.toggle("ok", text === "connected");
}

async function connect(token) {
  sessionStorage.setItem(TOKEN_KEY, token);
  if (pos) {
    pos.setToken(token);
    return;
  }
  try {
    pos = await ZanPos.connect({
      token,
      onDialog: askOperator,
      onDialogClosed: (id) => closeBox(id, null),
      onEvent,
      onStatus: setStatus,
      // A new session (the bridge restarted): the objects of the old one are
      // gone and are made again on first use.
      onSession: ({ resumed }) => {
        if (!resumed) objects.clear();
      },
      onLateReply: (late) => {
        const body = late.body || {};
        const outcome = body.error ? describe(new AutomationError(body.error)) : `answered ${JSON.stringify(body.result)}`;
        show(`${late.member || late.path} (started before the page reloaded): ${outcome}`, Boolean(body.error) ||
          body.result === false);
      },
    });
  } catch (error) {
    setStatus(`not connected: ${describe(error)}`);
    pos = null;
    sessionStorage.removeItem(TOKEN_KEY);
    return;
  }
  $("connect").hidden = true;
  $("counter").hidden = false;
}

// The address printed by `zanpos serve` carries the token after "#"; it
// moves to this tab's storage and leaves the address bar.
function tokenFromAddress() {
  const fromAddress = /(?:^#|&)token=([^&]+)/.exec(window.location.hash);
  if (!fromAddress) return null;
  history.replaceState(null, "", window.location.pathname);
  return decodeURIComponent(fromAddress[1]);
}

function start() {
  const fromAddress = tokenFromAddress();
  if (fromAddress) sessionStorage.setItem(TOKEN_KEY, fromAddress);
  for (const [id, action] of Object.entries(actions)) $(id).addEventListener("click", action);
  $("lang-chi").addEventListener("change", () => run("Language", async () => {
    const lang = $("lang-chi").checked ? "CHI" : "ENG";
    await (await octopus()).set("LangCode", lang);
    return lang;
  }));
  $("operator-dialog").addEventListener("cancel", (e) => e.preventDefault());  // only its buttons close it
  $("btn-connect").addEventListener("click", () => connect($("bridge-token").value.trim()));
  // A new address with a new token (after zanpos serve --new-token).
  window.addEventListener("hashchange", () => {
    const token = tokenFromAddress();
    if (token) connect(token);
  });
  const saved = sessionStorage.getItem(TOKEN_KEY);
  if (saved) connect(saved);
}

start();
