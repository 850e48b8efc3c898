// The bridge's client as an ES module, from Node, against a real `zanpos
// serve` on a free loopback port over the simulated reader: calls with
// by-reference results, automation errors, a refused token, and a card sale
// whose interrupted deduct is recovered with the operator's box answered in
// onDialog. Run by ctest:
//   node --experimental-websocket --test tests/js/
// with ZAN_POS_TEST_ZANPOS, ZAN_POS_TEST_READER_LIB and ZAN_POS_CLIENT_MODULE
// set.
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { createInterface } from "node:readline";

const { AutomationError, BridgeError, ZanPos } = await import(process.env.ZAN_POS_CLIENT_MODULE);

const CARD = "[CARD]\nNumber=51234567\nDetails=0-0-1-1-2\nManufactureID=7E4D21A9\nValue=5000\n" +
  "[DEVICE]\nDeviceID=1715004\n";

// A drive C of its own, every other drive fenced off, the simulated reader.
function counterEnvironment(root) {
  const env = {};
  for (const [name, value] of Object.entries(process.env)) {
    if (!name.startsWith("ZAN_POS_") && !/proxy|^PRINTER$|^CUPS_SERVER$/i.test(name)) env[name] = value;
  }
  for (const letter of "ABCDEFGHIJKLMNOPQRSTUVWXYZ") env[`ZAN_POS_DRIVE_${letter}`] = join(root, letter);
  const c = join(root, "C");
  for (const folder of ["DOV/Log", "DOV/Upload", "DOV/Download", "DOV/ZAN_POS", "printer"]) {
    mkdirSync(join(c, folder), { recursive: true });
  }
  Object.assign(env, {
    TZ: "UTC",
    ZAN_POS_READER_LIB: process.env.ZAN_POS_TEST_READER_LIB,
    ZAN_POS_SIM_SCENARIO: join(c, "card.ini"),
    ZAN_POS_PRINTER: join(c, "printer"),
  });
  return env;
}

function zanpos(args, env) {
  const done = spawnSync(process.env.ZAN_POS_TEST_ZANPOS, args, { env, encoding: "utf8", timeout: 60000 });
  assert.equal(done.status, 0, `zanpos ${args.join(" ")}: ${done.stderr}`);
  return done.stdout;
}

// `zanpos serve` on a free port: its address and token from its first lines.
function serve(env) {
  const child = spawn(process.env.ZAN_POS_TEST_ZANPOS, ["serve", "--port", "0", "--dialog-timeout", "60"],
    { env, stdio: ["ignore", "pipe", "pipe"] });
  // Its log (each box it raised) is shown only when it fails to start.
  let log = "";
  child.stderr.on("data", (chunk) => (log += chunk));
  return new Promise((resolve, reject) => {
    let tokenFile = null;
    const timer = setTimeout(() => reject(new Error(`zanpos serve printed no address: ${log}`)), 30000);
    child.on("exit", (code) => reject(new Error(`zanpos serve ended with ${code}: ${log}`)));
    createInterface({ input: child.stdout }).on("line", (line) => {
      const kept = line.match(/^zanpos serve: token kept in (.+)$/);
      if (kept) tokenFile = kept[1];
      const open = line.match(/^zanpos serve: open (http:\/\/127\.0\.0\.1:\d+)\//);
      if (open) {
        clearTimeout(timer);
        resolve({ child, base: open[1], token: readFileSync(tokenFile, "utf8").trim() });
      }
    });
  });
}

describe("the bridge's client module from Node", () => {
  let root, env, bridge, accessToken;
  const clients = [];
  const connect = (options) =>
    ZanPos.connect({ base: bridge.base, WebSocket: globalThis.WebSocket, ...options }).then((pos) => {
      clients.push(pos);
      return pos;
    });

  before(async () => {
    root = mkdtempSync(join(tmpdir(), "zan_pos_js."));
    env = counterEnvironment(root);
    writeFileSync(env.ZAN_POS_SIM_SCENARIO, CARD);
    zanpos(["token", "init"], env);
    accessToken = zanpos(["token", "access"], env).split("\n")[0];
    writeFileSync(join(root, "C/DOV/ZAN_POS/setting.ini"), "[ZAN_POS]\r\nRWLLOG=C:\\DOV\\Log\r\n", { flag: "a" });
    bridge = await serve(env);
  });

  after(async () => {
    for (const pos of clients) await pos.close().catch(() => {});
    if (bridge) {
      bridge.child.removeAllListeners("exit");
      bridge.child.kill("SIGTERM");
      await new Promise((resolve) => bridge.child.once("exit", resolve));
    }
    rmSync(root, { recursive: true, force: true });
  });

  test("calls answer the result and the arguments after the call; failures are typed", async () => {
    const pos = await connect({ token: bridge.token });
    const octopus = await pos.create("ZAN_POS.clsOctopus");
    assert.deepEqual(await octopus.call("mtdErrDesc", "100048"), { result: "Insufficient fund", args: ["100048"] });
    await octopus.set("LangCode", "CHI");
    assert.equal(await octopus.get("LangCode"), "CHI");
    await assert.rejects(octopus.call("mtdNoSuchMember"), (e) => e instanceof AutomationError && e.number === 438);
    await assert.rejects(octopus.call("mtdErrDesc"), (e) => e instanceof AutomationError && e.number === 449);
    await assert.rejects(connect({ token: "not-the-token" }), (e) => e instanceof BridgeError && e.status === 401);
  });

  test("an interrupted deduct is finished once the operator has the card presented again", async () => {
    writeFileSync(env.ZAN_POS_SIM_SCENARIO, CARD + "[READER]\nPollCards=1,0\n[FAULTS]\nDeduct=100022\n");
    const boxes = [];
    const pos = await connect({
      token: bridge.token,
      onDialog: (box) => {
        boxes.push(box);
        const retry = box.buttons.find((b) => b.label === "Retry");
        if (!retry) return box.buttons[0].answer;
        writeFileSync(env.ZAN_POS_SIM_SCENARIO + ".hand", "1");  // the customer's card again
        return retry.answer;
      },
    });
    const octopus = await pos.create("ZAN_POS.clsOctopus");
    assert.equal((await octopus.call("mtdAuthorise", accessToken)).result, true);
    assert.equal((await octopus.call("mtdInitComm")).result, true);
    const sale = await octopus.call("mtdDeductTxn", 1250, "R0005678", "OP1", "CH1", "CH1-R0005678");
    assert.equal(sale.result, true);
    assert.equal(await octopus.get("RemainingValue"), 3750);
    const retries = boxes.filter((b) => b.buttons.some((button) => button.label === "Retry"));
    assert.equal(retries.length, 1);
    assert.match(retries[0].text, /Present card again/);
    const journal = readFileSync(join(root, "C/DOV/Log/SD.log"), "utf8");
    assert.equal(journal.split("\r\n").length, 2, "one record");
    assert.match(journal, /strCardNo:'51234567',deduct:1250,receiptNo:'CH1-R0005678'/);
  });

  test("the bridge serves this very module to pages", async () => {
    const served = await fetch(`${bridge.base}/zanpos-client.mjs`);
    assert.equal(served.status, 200);
    assert.match(served.headers.get("content-type"), /^text\/javascript/);
    assert.equal(await served.text(), readFileSync(process.env.ZAN_POS_CLIENT_MODULE, "utf8"));
  });
});
