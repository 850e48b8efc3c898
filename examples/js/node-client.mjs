// The bridge's client from Node: the same module a page bundler imports.
//
//   zanpos serve &        (prints where its token is kept)
//   node node-client.mjs http://127.0.0.1:8765 "$(cat TOKEN-FILE)"
//
// Node 22 has a WebSocket of its own; Node 20 needs --experimental-websocket,
// or pass a package's implementation as the WebSocket option.
import { AutomationError, ZanPos } from "/usr/share/zan_pos/js/zan-pos-client/zanpos-client.mjs";

const [base, token] = process.argv.slice(2);
const pos = await ZanPos.connect({
  base,
  token,
  WebSocket: globalThis.WebSocket,
  // The operator's boxes: the first button, as an operator at no screen would press.
  onDialog: (box) => {
    console.log(`box: ${box.title}: ${box.text}`);
    return box.buttons[0].answer;
  },
  onEvent: (event) => console.log(`event: ${event.name} ${JSON.stringify(event.args)}`),
});
try {
  const octopus = await pos.create("ZAN_POS.clsOctopus");
  const { result, args } = await octopus.call("mtdErrDesc", "100048");
  console.log(`mtdErrDesc: ${result} (${args[0]})`);
  await octopus.set("LangCode", "CHI");
  console.log(`LangCode: ${await octopus.get("LangCode")}`);
  await octopus.call("mtdNoSuchMember");
} catch (error) {
  if (!(error instanceof AutomationError)) throw error;
  console.log(`error ${error.number}: ${error.description}`);
} finally {
  await pos.close();
}
