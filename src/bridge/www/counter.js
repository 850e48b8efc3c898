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

function describe(error) {
  if (error instanceof AutomationError) return `Error ${error.number}: ${error.description} (${error.source})`;
  if (error instanceof BridgeError) return `Bridge ${error.status}: ${error.description}`;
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

async function showCard() {
  const oct = await octopus();
  $("card-no").textContent = (await oct.get("CardNo")) || "-";
  $("card-value").textContent = String(await oct.get("RemainingValue"));
}

const amount = () => parseInt($("amount").value, 10) || 0;
const receipt = () => ({ no: $("receipt-no").value, user: $("operator").value, club: $("clubhouse").value });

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
    await terminal("mtdDisplayAmount", amount());
    return `${amount()} shown on the reader`;
  }),
  "btn-pay": () => run("Card payment", async () => {
    const r = receipt();
    await terminal("mtdDeductTxn", amount(), r.no, r.user, r.club, `${r.club}-${r.no}`);
    await showCard();
    return `paid ${amount()}, value left ${$("card-value").textContent}`;
  }),
  "btn-add-value": () => run("Add value", async () => {
    const r = receipt();
    await terminal("mtdAddValueTxn", amount(), 0, r.no, r.user, r.club, `${r.club}-${r.no}`);
    await showCard();
    return `added ${amount()}, value now ${$("card-value").textContent}`;
  }),
  "btn-print": () => run("Print receipt", async () => {
    const printer = await object("ZAN_POS.clsReceiptPrinter");
    const r = receipt();
    const header = { headerDetail: [{ EngName: "Clubhouse", ChiName: "會所", Value: r.club }] };
    const detail = { receiptDetail: [
      { EngName: "Receipt No.", ChiName: "收據編號", Value: r.no },
      { EngName: "Operator", ChiName: "工作人員", Value: r.user },
      { EngName: "Octopus No.", ChiName: "八達通號碼", Value: $("card-no").textContent },
    ] };
    const { result } = await printer.call("mtdPrintReceipt", JSON.stringify(header), JSON.stringify(detail));
    if (result === false) throw new Error(`not printed: ${await printer.get("PrintErrDesc")}`);
    return "receipt printed";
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

async function connect(token) {
  try {
    pos = await ZanPos.connect({
      token,
      onDialog: askOperator,
      onDialogClosed: (id) => closeBox(id, null),
      onEvent,
      onStatus: (text) => {
        $("bridge-status").textContent = text;
        $("bridge-status").classList.toggle("ok", text === "connected");
      },
    });
  } catch (error) {
    $("bridge-status").textContent = `not connected: ${describe(error)}`;
    sessionStorage.removeItem(TOKEN_KEY);
    return;
  }
  sessionStorage.setItem(TOKEN_KEY, token);
  $("connect").hidden = true;
  $("counter").hidden = false;
}

function start() {
  // The address printed by `zanpos serve` carries the token after "#"; it
  // moves to this tab's storage and leaves the address bar.
  const fromAddress = /(?:^#|&)token=([^&]+)/.exec(window.location.hash);
  if (fromAddress) {
    sessionStorage.setItem(TOKEN_KEY, decodeURIComponent(fromAddress[1]));
    history.replaceState(null, "", window.location.pathname);
  }
  for (const [id, action] of Object.entries(actions)) $(id).addEventListener("click", action);
  $("lang-chi").addEventListener("change", () => run("Language", async () => {
    const lang = $("lang-chi").checked ? "CHI" : "ENG";
    await (await octopus()).set("LangCode", lang);
    return lang;
  }));
  $("operator-dialog").addEventListener("cancel", (e) => e.preventDefault());  // only its buttons close it
  $("btn-connect").addEventListener("click", () => connect($("bridge-token").value.trim()));
  const saved = sessionStorage.getItem(TOKEN_KEY);
  if (saved) connect(saved);
}

start();
