#!/usr/bin/python3
"""The counter page in a real headless browser.

Starts `zanpos serve` on a free loopback port over the simulated card reader
(a scenario file on a temporary drive C), loads the page the bridge serves in
headless Chromium driven by selenium, and works the counter as an operator
would: authorise, open the reader, read the card's value (answering the
"Polling..." notice in the page), then poll when no card answers and press
Cancel in the Retry/Cancel box the page shows. Then, each on a counter of its
own: ten tabs of the page at once, each reading a card; a reload of the page
while a sale recovers from an interrupted deduct, after which the right card
completes the sale, charged once; and a restart of the bridge, after which
the open page reconnects by itself and reads a card. Everything started here
is stopped again, whatever happens.

Run with /usr/bin/python3 (Debian's python3-selenium):
  counter_page_browser_test.py --zanpos build/bin/zanpos --reader-lib build/lib/libdov_sim.so
"""

import argparse
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

CARD_NUMBER = "51234567"
CARD_VALUE = "5000"
CARD_DOLLARS = "$500.00"  # the reader counts in ten cents
DEVICE_ID = "1715004"
# The first poll reads the card (a value is a read card); every later poll
# finds none.
SCENARIO = f"""[CARD]
Number={CARD_NUMBER}
Details=0-0-1-1-2
ManufactureID=7E4D21A9
Value={CARD_VALUE}
Present=Y
[FAULTS]
Poll={CARD_VALUE},100032*
[DEVICE]
DeviceID={DEVICE_ID}
"""
WAIT = 30  # seconds for any one step
POS_ORIGIN = "http://pos.example:8080"  # another page the settings allow


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def zanpos(args, env, text_input=""):
    done = subprocess.run([ARGS.zanpos] + args, env=env, input=text_input, capture_output=True, text=True,
                          timeout=60)
    check(done.returncode == 0, f"zanpos {' '.join(args)} failed: {done.stderr}")
    return done.stdout


class Bridge:
    """`zanpos serve`; the address and the token file come from its first lines.
    Its standard output is not a terminal, so it must not print the token."""

    def __init__(self, env, port=0):
        self.process = subprocess.Popen(
            [ARGS.zanpos, "serve", "--port", str(port), "--dialog-timeout", "60", "--verbose"], env=env,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True)
        self.stderr = []
        threading.Thread(target=lambda: self.stderr.extend(self.process.stderr), daemon=True).start()
        self.lines = []
        self.url = None
        self.token_file = None
        deadline = time.monotonic() + WAIT
        while self.url is None:
            check(time.monotonic() < deadline, "zanpos serve printed no address")
            line = self.process.stdout.readline()
            check(line, f"zanpos serve ended: {''.join(self.stderr)}")
            self.lines.append(line)
            check("#token=" not in line, "the token was printed to a pipe")
            if m := re.match(r"zanpos serve: token kept in (.+)$", line.rstrip("\n")):
                self.token_file = m.group(1)
            if m := re.match(r"zanpos serve: open (http://127\.0\.0\.1:\d+/) and give it the token from ",
                             line.rstrip("\n")):
                with open(self.token_file) as f:
                    self.token = f.read().strip()
                self.url = m.group(1) + "#token=" + self.token
        self.base = self.url.split("#")[0]
        threading.Thread(target=lambda: self.lines.extend(self.process.stdout), daemon=True).start()

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                return self.process.wait(timeout=WAIT)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        return self.process.returncode


def preflight(base, origin):
    """A browser's CORS preflight for a call from `origin`: (status, allowed origin)."""
    request = urllib.request.Request(base + "api/call", method="OPTIONS", headers={
        "Origin": origin, "Access-Control-Request-Method": "POST",
        "Access-Control-Request-Headers": "authorization, content-type"})
    try:
        direct = urllib.request.build_opener(urllib.request.ProxyHandler({}))  # never through a proxy
        with direct.open(request, timeout=WAIT) as answer:
            return answer.status, answer.headers.get("Access-Control-Allow-Origin")
    except urllib.error.HTTPError as refused:
        return refused.code, refused.headers.get("Access-Control-Allow-Origin")


def start_browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless=new", "--disable-dev-shm-usage", "--disable-gpu", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--no-first-run", f"--user-data-dir={profile}"):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium refuses to run as root with its sandbox
    service = Service(executable_path="/usr/bin/chromedriver", log_path=os.devnull)
    return webdriver.Chrome(service=service, options=options), service


def kill_leftovers(profile):
    """Browser processes of this run's profile that outlived quit()."""
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if profile.encode() in f.read():
                    os.kill(int(pid), signal.SIGKILL)
        except (OSError, ProcessLookupError):
            pass


def operator_box(driver):
    """Waits for the page's modal box; answers (title, text, button labels)."""
    WebDriverWait(driver, WAIT).until(
        lambda d: d.execute_script("return document.getElementById('operator-dialog').open"))
    title = driver.find_element(By.ID, "operator-title").text
    text = driver.find_element(By.ID, "operator-text").text
    labels = [b.text for b in driver.find_elements(By.CSS_SELECTOR, "#operator-buttons button")]
    return title, text, labels


def result_starting(driver, prefix):
    WebDriverWait(driver, WAIT).until(
        lambda d: d.find_element(By.ID, "result").text.startswith(prefix))
    return driver.find_element(By.ID, "result").text


def read_card(driver, dollars):
    """Read card, answering the "Polling..." notice; the value shown in dollars."""
    driver.find_element(By.ID, "btn-read").click()
    title, text, labels = operator_box(driver)
    check((title, labels) == ("Polling...", ["OK"]), f"unexpected notice {title!r} {labels}")
    check("Please place Octopus card" in text, f"unexpected notice text {text!r}")
    driver.find_element(By.ID, "operator-button-OK").click()
    read = result_starting(driver, "Read card")
    check(read == f"Read card: card {CARD_NUMBER}, value {dollars}", f"unexpected read result {read!r}")
    check(driver.find_element(By.ID, "card-value").text == dollars, "the card's value is not shown")


def open_counter(driver, url, access_token):
    """Load the page, wait for the bridge, authorise and open the reader."""
    driver.get(url)
    WebDriverWait(driver, WAIT).until(EC.text_to_be_present_in_element((By.ID, "bridge-status"), "connected"))
    authorise_and_open(driver, access_token)


def authorise_and_open(driver, access_token):
    field = driver.find_element(By.ID, "access-token")
    field.clear()
    field.send_keys(access_token)
    driver.find_element(By.ID, "btn-authorise").click()
    check(result_starting(driver, "Authorise") == "Authorise: authorised", "authorisation failed")
    driver.find_element(By.ID, "btn-open").click()
    check(result_starting(driver, "Open reader") == "Open reader: reader open", "the reader did not open")


def counter_day(driver, bridge, access_token):
    driver.get(bridge.url)
    WebDriverWait(driver, WAIT).until(EC.text_to_be_present_in_element((By.ID, "bridge-status"), "connected"))
    check(driver.execute_script("return window.location.hash") == "", "the token stayed in the address bar")

    driver.find_element(By.ID, "access-token").send_keys(access_token)
    driver.find_element(By.ID, "btn-authorise").click()
    check(result_starting(driver, "Authorise") == "Authorise: authorised", "authorisation failed")

    driver.find_element(By.ID, "btn-open").click()
    check(result_starting(driver, "Open reader") == "Open reader: reader open", "the reader did not open")
    check(driver.find_element(By.ID, "device-id").text == DEVICE_ID, "wrong device ID")

    # Reading the card first puts the "Polling..." notice to the operator.
    read_card(driver, CARD_DOLLARS)

    # No card answers the poll: the reader's box offers Retry and Cancel.
    driver.find_element(By.ID, "btn-poll").click()
    title, text, labels = operator_box(driver)
    check(title.startswith("100032"), f"unexpected box title {title!r}")
    check(text == "Present card again", f"unexpected box text {text!r}")
    check(labels == ["Retry", "Cancel"], f"unexpected buttons {labels}")
    driver.find_element(By.ID, "operator-button-Cancel").click()
    failed = result_starting(driver, "Poll for card")
    check(failed.startswith("Poll for card failed: mtdPollTxn returned False"), f"unexpected poll result {failed!r}")
    check("failed" in driver.find_element(By.ID, "result").get_attribute("class"), "the failure is not marked")
    check(not driver.execute_script("return document.getElementById('operator-dialog').open"),
          "the box stayed open")

    # The page's client turns a missing class or member into an AutomationError.
    driver.set_script_timeout(WAIT)
    for script, expected in [
        ("pos.create('ZAN_POS.clsNoSuchClass')", ["AutomationError", 429, "ZAN_POS"]),
        ("pos.create('ZAN_POS.clsOctopus').then((o) => o.call('mtdNoSuchMember'))", ["AutomationError", 438, "ZAN_POS"]),
    ]:
        got = driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            f"{script}.then(() => done(['no error']), (e) => done([e.name, e.number, e.source]));")
        check(got == expected, f"{script} answered {got}")

# A card always on the reader, for the tabs and the restart.
PLAIN_SCENARIO = f"""[CARD]
Number={CARD_NUMBER}
Details=0-0-1-1-2
ManufactureID=7E4D21A9
Value={CARD_VALUE}
Present=Y
[DEVICE]
DeviceID={DEVICE_ID}
"""
# The sale's deduct is interrupted (100022); while it recovers the wrong card
# is on the reader once, then the right one again.
RECOVERY_SCENARIO = f"""[CARD]
Number={CARD_NUMBER}
Details=0-0-1-1-2
ManufactureID=7E4D21A9
Value={CARD_VALUE}
Limit=10000
[CARD.2]
Number=87654321
Details=0-0-1-0-2
ManufactureID=3B9F0C12
Value=300
Limit=10000
[READER]
Card=1
PollCards=1,2,1
[FAULTS]
Deduct=100022
[DEVICE]
DeviceID={DEVICE_ID}
"""
BRIDGES = []  # every bridge started, stopped at the end whatever happens


def counter_env(work, name, scenario):
    """A counter of its own: drive C with working folders, a scenario, access set up."""
    root = os.path.join(work, name)
    env = dict(os.environ)
    env.update({
        "ZAN_POS_DRIVE_C": os.path.join(root, "C"),
        "ZAN_POS_READER_LIB": ARGS.reader_lib,
        "ZAN_POS_SIM_SCENARIO": os.path.join(root, "card.ini"),
        "ZAN_POS_DIALOGS": "unattended",
        "TZ": "UTC",
    })
    for folder in ("AR", "AR2", "Upload", "Download", "Img", "Log", "ZAN_POS"):
        os.makedirs(os.path.join(root, "C", "DOV", folder))
    with open(env["ZAN_POS_SIM_SCENARIO"], "w") as f:
        f.write(scenario)
    zanpos(["token", "init"], env)
    return env, zanpos(["token", "access"], env).splitlines()[0]


def start_bridge(env, port=0):
    bridge = Bridge(env, port)
    BRIDGES.append(bridge)
    return bridge


def answer_box(driver, title_start, button):
    title, text, labels = operator_box(driver)
    check(title.startswith(title_start), f"expected a box {title_start!r}, got {title!r}: {text!r}")
    driver.find_element(By.ID, f"operator-button-{button}").click()
    WebDriverWait(driver, WAIT).until(
        lambda d: not d.execute_script("return document.getElementById('operator-dialog').open")
        or d.find_element(By.ID, "operator-title").text != title)
    return text


def result_answering_boxes(driver, prefix):
    """Waits for a result line, answering any notice on the way with its first button."""
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline:
        if driver.find_element(By.ID, "result").text.startswith(prefix):
            return driver.find_element(By.ID, "result").text
        if driver.execute_script("return document.getElementById('operator-dialog').open"):
            buttons = driver.find_elements(By.CSS_SELECTOR, "#operator-buttons button")
            if buttons:
                buttons[0].click()
        time.sleep(0.1)  # polling the page, not waiting for the bridge
    raise Failure(f"no result {prefix!r}: {driver.find_element(By.ID, 'result').text!r}")


def ten_tabs(driver, work):
    """Ten tabs of the page in one browser: every one connected at once, each
    authorises and reads the card."""
    env, access_token = counter_env(work, "tabs", PLAIN_SCENARIO)
    bridge = start_bridge(env)
    first = driver.current_window_handle
    tabs = []
    for _ in range(10):
        driver.switch_to.new_window("tab")
        driver.get(bridge.url)
        tabs.append(driver.current_window_handle)
    for tab in tabs:
        driver.switch_to.window(tab)
        WebDriverWait(driver, WAIT).until(EC.text_to_be_present_in_element((By.ID, "bridge-status"), "connected"))
    for i, tab in enumerate(tabs):
        driver.switch_to.window(tab)
        authorise_and_open(driver, access_token)
        read_card(driver, CARD_DOLLARS)
    sessions = set()
    for tab in tabs:
        driver.switch_to.window(tab)
        sessions.add(driver.execute_script("return sessionStorage.getItem('zanposSession')"))
        driver.close()
    driver.switch_to.window(first)
    check(len(sessions) == 10, f"the ten tabs shared sessions: {len(sessions)} distinct")
    check(bridge.stop() == 0, "zanpos serve did not stop cleanly")


def reload_during_recovery(driver, work):
    """A reload while the sale waits in its 100022 recovery cancels nothing: the
    box comes back, the right card completes the sale, charged once."""
    env, access_token = counter_env(work, "recovery", RECOVERY_SCENARIO)
    bridge = start_bridge(env)
    open_counter(driver, bridge.url, access_token)
    amount = driver.find_element(By.ID, "amount")
    amount.clear()
    amount.send_keys("10.50")  # 105 reader units
    driver.find_element(By.ID, "btn-pay").click()
    # Answer the notices until the recovery asks for the original card.
    for _ in range(5):
        title, text, labels = operator_box(driver)
        if title.startswith("100022"):
            break
        driver.find_element(By.ID, f"operator-button-{labels[0]}").click()
        WebDriverWait(driver, WAIT).until(lambda d: d.find_element(By.ID, "operator-title").text != title or
                                          not d.execute_script("return document.getElementById('operator-dialog').open"))
    check(title.startswith("100022"), f"the recovery box did not come: {title!r}")
    driver.refresh()
    WebDriverWait(driver, WAIT).until(EC.text_to_be_present_in_element((By.ID, "bridge-status"), "connected"))
    again_title, again_text, again_labels = operator_box(driver)
    check((again_title, again_text) == (title, text), f"after the reload another box: {again_title!r}")
    driver.find_element(By.ID, f"operator-button-{again_labels[0]}").click()
    late = result_answering_boxes(driver, "mtdDeductTxn (started before the page reloaded)")
    check(late.endswith("answered true"), f"the sale did not complete: {late!r}")
    authorise_and_open(driver, access_token)
    read_card(driver, "$489.50")  # $500.00 - $10.50, once
    check(bridge.stop() == 0, "zanpos serve did not stop cleanly")
    log = "".join(bridge.stderr)
    check("(unanswered)" not in log, "a box was answered without the operator")
    api_logs = os.path.join(env["ZAN_POS_DRIVE_C"], "DOV", "Log")
    for name in os.listdir(api_logs):
        with open(os.path.join(api_logs, name), errors="replace") as f:
            check("pressed Cancel" not in f.read(), f"{name} says the operator pressed Cancel")


def free_port():
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def bridge_restart(driver, work):
    """The bridge restarts under an open page: the page says it waits, comes back
    with the kept token on its own and reads a card without a reload. A second
    bridge on the same token file is refused and names the running one."""
    env, access_token = counter_env(work, "restart", PLAIN_SCENARIO)
    port = free_port()
    bridge = start_bridge(env, port)
    open_counter(driver, bridge.url, access_token)
    read_card(driver, CARD_DOLLARS)

    second = subprocess.run([ARGS.zanpos, "serve", "--port", "0"], env=env, capture_output=True, text=True,
                            timeout=WAIT)
    check(second.returncode != 0, "a second bridge started on the same token file")
    check(f"pid {bridge.process.pid}" in second.stderr, f"the running bridge was not named: {second.stderr!r}")

    marker = driver.execute_script("return (window.restartMarker = Math.random())")
    check(bridge.stop() == 0, "zanpos serve did not stop cleanly")
    WebDriverWait(driver, WAIT).until(EC.text_to_be_present_in_element((By.ID, "bridge-status"), "reconnecting"))
    again = start_bridge(env, port)
    check(again.token == bridge.token, "the restarted bridge has another token")
    WebDriverWait(driver, WAIT).until(EC.text_to_be_present_in_element((By.ID, "bridge-status"), "connected"))
    check(driver.execute_script("return window.restartMarker") == marker, "the page was reloaded")
    authorise_and_open(driver, access_token)
    read_card(driver, CARD_DOLLARS)
    check(again.stop() == 0, "zanpos serve did not stop cleanly")


def main():
    # Everything here is on loopback: a proxy of the environment must not
    # carry the driver's or the test's requests, and nothing of a working
    # counter (its printer, reader library or drives) may reach the test.
    for name in list(os.environ):
        if name.startswith("ZAN_POS_") or name.lower().endswith("_proxy") or \
                name in ("CUPS_SERVER", "PRINTER", "LPDEST"):
            os.environ.pop(name, None)
    work = tempfile.mkdtemp(prefix="zanpos-browser-")
    profile = os.path.join(work, "profile")
    env = dict(os.environ)
    env.update({
        "ZAN_POS_DRIVE_C": os.path.join(work, "C"),
        "ZAN_POS_READER_LIB": ARGS.reader_lib,
        "ZAN_POS_SIM_SCENARIO": os.path.join(work, "card.ini"),
        "ZAN_POS_DIALOGS": "unattended",
        "TZ": "UTC",
    })
    # The counter's working folders, as an installation has them.
    for folder in ("AR", "AR2", "Upload", "Download", "Img", "Log", "ZAN_POS"):
        os.makedirs(os.path.join(work, "C", "DOV", folder))
    with open(env["ZAN_POS_SIM_SCENARIO"], "w") as f:
        f.write(SCENARIO)
    bridge = driver = service = None
    try:
        zanpos(["token", "init"], env)
        access_token = zanpos(["token", "access"], env).splitlines()[0]
        with open(os.path.join(work, "C", "DOV", "ZAN_POS", "setting.ini"), "a") as f:
            f.write(f"\n[BRIDGE]\nAllowedOrigins=http://other.example:81, {POS_ORIGIN}\n")

        bridge = Bridge(env)
        mode = stat.S_IMODE(os.stat(bridge.token_file).st_mode)
        check(mode == 0o600, f"token file mode {oct(mode)}")
        with open(bridge.token_file) as f:
            check(f.read().strip() == bridge.url.split("#token=")[1], "the token file holds another token")

        base = bridge.url.split("#")[0]
        check(preflight(base, POS_ORIGIN) == (204, POS_ORIGIN), "an origin of the settings was refused")
        check(preflight(base, "http://evil.example")[0] == 403, "a foreign origin was accepted")

        driver, service = start_browser(profile)
        counter_day(driver, bridge, access_token)

        check(bridge.stop() == 0, "zanpos serve did not stop cleanly")
        check(os.path.exists(bridge.token_file), "the token file was not kept for the next start")
        check(not os.path.exists(bridge.token_file + ".lock"), "the bridge left its lock file")
        log = "".join(bridge.stderr)
        check("mtdAuthorise (1 argument)" in log, "the bridge did not log the calls")
        check(access_token not in log, "the access token was logged")
        check("Present card again | Cancel (page)" in log, "the page's answer was not logged")
        ten_tabs(driver, work)
        reload_during_recovery(driver, work)
        bridge_restart(driver, work)
        print("counter page: authorised, opened, read the card, cancelled the empty poll, showed automation errors; "
              "ten tabs read cards; a reload kept the recovering sale, charged once; the page outlived a restart")
        return 0
    except Failure as e:
        print(f"FAILED: {e}", file=sys.stderr)
        if driver is not None:
            print("page result line:", driver.find_element(By.ID, "result").text, file=sys.stderr)
        if bridge is not None:
            print("bridge log:\n" + "".join(bridge.stderr), file=sys.stderr)
        return 1
    finally:
        if driver is not None:
            try:
                driver.quit()
            except Exception:
                pass
        if service is not None:
            try:
                service.stop()
            except Exception:
                pass
        kill_leftovers(profile)
        if bridge is not None:
            bridge.stop()
        for b in BRIDGES:
            b.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--zanpos", required=True)
    parser.add_argument("--reader-lib", required=True)
    ARGS = parser.parse_args()
    sys.exit(main())
