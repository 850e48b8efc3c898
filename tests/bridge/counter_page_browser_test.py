#!/usr/bin/python3
"""The counter page in a real headless browser.

Starts `zanpos serve` on a free loopback port over the simulated card reader
(a scenario file on a temporary drive C), loads the page the bridge serves in
headless Chromium driven by selenium, and works the counter as an operator
would: authorise, open the reader, read the card's value (answering the
"Polling..." notice in the page), then poll when no card answers and press
Cancel in the Retry/Cancel box the page shows. Everything started here is
stopped again, whatever happens.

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
    """`zanpos serve --port 0`; the address comes from its first lines."""

    def __init__(self, env):
        self.process = subprocess.Popen(
            [ARGS.zanpos, "serve", "--port", "0", "--dialog-timeout", "60", "--verbose"], env=env,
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
            if m := re.match(r"zanpos serve: token written to (.+)$", line.rstrip("\n")):
                self.token_file = m.group(1)
            if m := re.match(r"zanpos serve: open (http://127\.0\.0\.1:\d+/#token=\S+)$", line.rstrip("\n")):
                self.url = m.group(1)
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
    driver.find_element(By.ID, "btn-read").click()
    title, text, labels = operator_box(driver)
    check((title, labels) == ("Polling...", ["OK"]), f"unexpected notice {title!r} {labels}")
    check("Please place Octopus card" in text, f"unexpected notice text {text!r}")
    driver.find_element(By.ID, "operator-button-OK").click()
    read = result_starting(driver, "Read card")
    check(read == f"Read card: card {CARD_NUMBER}, value {CARD_VALUE}", f"unexpected read result {read!r}")
    check(driver.find_element(By.ID, "card-value").text == CARD_VALUE, "the card's value is not shown")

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

        driver.quit()
        driver = None
        check(bridge.stop() == 0, "zanpos serve did not stop cleanly")
        check(not os.path.exists(bridge.token_file), "the token file outlived the bridge")
        log = "".join(bridge.stderr)
        check("mtdAuthorise (1 argument)" in log, "the bridge did not log the calls")
        check(access_token not in log, "the access token was logged")
        check("Present card again | Cancel (page)" in log, "the page's answer was not logged")
        print("counter page: authorised, opened, read the card, cancelled the empty poll, showed automation errors")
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
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--zanpos", required=True)
    parser.add_argument("--reader-lib", required=True)
    ARGS = parser.parse_args()
    sys.exit(main())
