"""What every in-process test of the component shares: an environment of its
own (no counter of this machine reachable), a drive C in a temporary folder
with the simulated reader's scenario on it, an access token, and a private
FTP server.

Import this before zan_pos: the environment is set at import.
"""

import atexit
import os
import shutil
import socket
import subprocess
import sys
import tempfile

# A card of 5000 on the reader (the same card the command-line tests use).
CARD = ("[CARD]\nNumber=51234567\nDetails=0-0-1-1-2\nManufactureID=7E4D21A9\nValue=5000\n"
        "[DEVICE]\nDeviceID=1715004\n")

_COUNTER_VARIABLES = ("CUPS_SERVER", "PRINTER", "LPDEST", "http_proxy", "https_proxy", "ftp_proxy", "all_proxy",
                      "no_proxy", "HTTP_PROXY", "HTTPS_PROXY", "FTP_PROXY", "ALL_PROXY", "NO_PROXY")

# Given by the build (see tests/CMakeLists.txt) before the environment is fenced.
ZANPOS = os.environ["ZAN_POS_TEST_ZANPOS"]
READER_LIB = os.environ["ZAN_POS_TEST_READER_LIB"]
FIXTURES = os.environ["ZAN_POS_TEST_FIXTURES"]


def _fence():
    """Every drive letter in a scratch folder, no printer, no proxy, no
    operator, UTC: nothing of a working counter."""
    for name in list(os.environ):
        if name.startswith("ZAN_POS_") and not name.startswith("ZAN_POS_TEST_") and name != "ZAN_POS_LIBRARY":
            del os.environ[name]
        elif name in _COUNTER_VARIABLES:
            del os.environ[name]
    scratch = tempfile.mkdtemp(prefix="zan_pos_python.")
    for letter in "ABCDEFGHIJKLMNOPQRSTUVWXYZ":
        os.environ["ZAN_POS_DRIVE_" + letter] = os.path.join(scratch, letter)
    os.environ["TZ"] = "UTC"
    os.environ["ZAN_POS_DIALOGS"] = "unattended"
    os.environ["ZAN_POS_READER_LIB"] = READER_LIB
    return scratch


SCRATCH = _fence()
atexit.register(shutil.rmtree, SCRATCH, True)


def child_environment():
    """This environment for the programs a test starts, without the
    sanitizer runtimes a sanitizer build puts in front of python3."""
    return {name: value for name, value in os.environ.items() if name != "LD_PRELOAD"}


class Drive:
    """Drive C of one test: the working folders, the reader's scenario, an
    access token. The component reads the drive variable at each use, so a
    test's drive replaces the last one."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="drive_c.", dir=SCRATCH)
        for folder in ("DOV/AR", "DOV/AR2", "DOV/Upload", "DOV/Download", "DOV/Img", "DOV/Log", "DOV/ZAN_POS"):
            os.makedirs(self.path(folder))
        self.scenario = self.path("card.ini")
        os.environ["ZAN_POS_DRIVE_C"] = self.root
        os.environ["ZAN_POS_SIM_SCENARIO"] = self.scenario
        self.write("card.ini", CARD)
        self._token = None

    def path(self, relative):
        return os.path.join(self.root, relative)

    def write(self, relative, text):
        os.makedirs(os.path.dirname(self.path(relative)), exist_ok=True)
        with open(self.path(relative), "w", encoding="utf-8", newline="") as f:
            f.write(text)

    def append(self, relative, text):
        with open(self.path(relative), "a", encoding="utf-8", newline="") as f:
            f.write(text)

    def read(self, relative):
        with open(self.path(relative), encoding="utf-8", newline="") as f:
            return f.read()

    def put_card_on_reader(self, card):
        """The customer's hand: card 1, 2, ... onto the reader (0: away)."""
        with open(self.scenario + ".hand", "w") as f:
            f.write(str(card))

    def access_token(self):
        """A token that authorises the terminal, made by zanpos itself."""
        if self._token is None:
            subprocess.run([ZANPOS, "token", "init"], check=True, capture_output=True, env=child_environment())
            out = subprocess.run([ZANPOS, "token", "access"], check=True, capture_output=True, text=True,
                                 env=child_environment()).stdout
            self._token = out.splitlines()[0]
        return self._token

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


class FtpServer:
    """The tests' private FTP server on a free loopback port."""

    def __init__(self, root, user, password):
        self.process = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(FIXTURES, "servers", "ftp_server.py"), root, user, password],
            stdout=subprocess.PIPE, text=True, env=child_environment())
        line = self.process.stdout.readline()
        if not line.startswith("PORT "):
            self.stop()
            raise RuntimeError("the FTP server did not start")
        self.address = "127.0.0.1:" + line.split()[1]

    def stop(self):
        self.process.kill()
        self.process.wait()
        self.process.stdout.close()


def pdf_text(path):
    return subprocess.run(["pdftotext", "-layout", path, "-"], check=True, capture_output=True, text=True,
                          env=child_environment()).stdout
