"""The component in-process from Python: a card sale whose interrupted
deduct is recovered with the operator answering from Python, a receipt on a
folder printer, JSON through clsJSON, events of a real FTP upload, and
automation errors with their numbers."""

import glob
import json
import os
import re
import socket
import tempfile
import threading
import unittest

import counter_day  # noqa: F401  (sets the environment before the library loads)
import zan_pos


class Operator:
    """Answers the boxes from Python and keeps them. At a box that offers
    Retry the customer presents `card` again, then Retry is pressed."""

    def __init__(self, drive, card=1):
        self.drive = drive
        self.card = card
        self.boxes = []

    def __call__(self, box):
        self.boxes.append(box)
        if zan_pos.RETRY in box.answers:
            self.drive.put_card_on_reader(self.card)
            return zan_pos.RETRY
        return zan_pos.OK


class InProcessTest(unittest.TestCase):
    def setUp(self):
        self.drive = counter_day.Drive()
        self.addCleanup(self.drive.remove)
        self.addCleanup(zan_pos.set_dialog_handler, None)


class CardSale(InProcessTest):
    def setUp(self):
        super().setUp()
        # The journal is written to C:\DOV\Log.
        self.drive.write("DOV/ZAN_POS/setting.ini", "")
        token = self.drive.access_token()
        self.drive.append("DOV/ZAN_POS/setting.ini", "[ZAN_POS]\r\nRWLLOG=C:\\DOV\\Log\r\n")
        self.printer = self.drive.path("printer")
        os.makedirs(self.printer)
        os.environ["ZAN_POS_PRINTER"] = self.printer
        self.addCleanup(os.environ.pop, "ZAN_POS_PRINTER", None)
        self.octopus = zan_pos.create("ZAN_POS.clsOctopus")
        self.addCleanup(self.octopus.release)
        self.assertIs(self.octopus.mtdAuthorise(token), True)
        self.assertIs(self.octopus.mtdInitComm(), True)

    def journal(self):
        path = self.drive.path("DOV/Log/SD.log")
        return self.drive.read("DOV/Log/SD.log") if os.path.exists(path) else ""

    def test_a_poll_answers_the_arguments_it_corrected_with_its_result(self):
        # A sub-command past the last one and a timeout past the longest are
        # written back as the ones the poll used.
        self.assertEqual(self.octopus.mtdPollTxn(5, 45, 0, 100), (True, 0, 30))
        self.assertEqual(self.octopus.last_args, [0, 30, 0, 100])
        self.assertEqual(self.octopus.RemainingValue, 5000)

    def test_an_interrupted_deduct_is_finished_once_the_operator_has_the_card_presented_again(self):
        # The card leaves the reader after the interrupted deduct and stays
        # away until the operator, asked past the quiet window, has it
        # presented again and presses Retry.
        self.drive.write("card.ini", counter_day.CARD + "[READER]\nPollCards=1,0\n[FAULTS]\nDeduct=100022\n")
        operator = Operator(self.drive)
        zan_pos.set_dialog_handler(operator)

        self.assertIs(self.octopus.mtdDeductTxn(1250, "R0005678", "OP1", "CH1", "CH1-R0005678"), True)
        self.assertEqual(self.octopus.RemainingValue, 3750)

        retries = [b for b in operator.boxes if zan_pos.RETRY in b.answers]
        self.assertEqual(len(retries), 1, operator.boxes)
        self.assertIn("Present card again", retries[0].text)
        self.assertEqual(retries[0].answers, [zan_pos.RETRY, zan_pos.CANCEL])
        records = self.journal().split("\r\n")
        self.assertEqual(len(records), 2, records)  # one record and the line end
        self.assertRegex(records[0], r"strCardNo:'51234567',deduct:1250,receiptNo:'CH1-R0005678'")
        self.assertRegex(records[0], r"octopusOldRemainingValue:'5000',octopusRemainingValue:'3750'")
        # Past the quiet window the customer got the printed notice.
        notices = glob.glob(os.path.join(self.printer, "*.pdf"))
        self.assertEqual(len(notices), 1)
        self.assertIn("51234567", counter_day.pdf_text(notices[0]))

        self.assertIs(self.octopus.mtdEnquireRemaining(), True)
        self.assertEqual(self.octopus.RemainingValue, 3750, "charged once")

    def test_an_operator_who_cancels_ends_the_recovery_without_a_charge(self):
        self.drive.write("card.ini", counter_day.CARD + "[READER]\nPollCards=1,0\n[FAULTS]\nDeduct=100022\n")
        boxes = []
        zan_pos.set_dialog_handler(lambda box: boxes.append(box) or box.answers[-1])

        self.assertIs(self.octopus.mtdDeductTxn(1250, "R0005678", "OP1", "CH1", "CH1-R0005678"), False)
        self.assertEqual(self.octopus.ErrCode, "100022")
        self.assertTrue(any(zan_pos.RETRY in b.answers for b in boxes))
        self.assertEqual(self.journal(), "")

    def test_a_handler_that_fails_lets_its_exception_out_of_the_call(self):
        self.drive.write("card.ini", counter_day.CARD + "[READER]\nPollCards=1,0\n[FAULTS]\nDeduct=100022\n")

        def broken(box):
            raise LookupError("no operator at " + box.title)

        zan_pos.set_dialog_handler(broken)
        with self.assertRaisesRegex(LookupError, "no operator at"):
            self.octopus.mtdDeductTxn(1250, "R0005678", "OP1", "CH1", "CH1-R0005678")
        # The box took the cautious answer (Cancel): nothing was charged.
        self.assertEqual(self.journal(), "")


class Receipt(InProcessTest):
    def test_a_receipt_on_a_folder_printer_is_a_pdf_in_both_languages(self):
        folder = self.drive.path("prints")
        os.makedirs(folder)
        # A setting holds at most 50 characters: the folder by its drive path.
        self.drive.write("DOV/ZAN_POS/setting.ini", "[PRINTER]\nName=C:\\prints\n")
        with zan_pos.create("ZAN_POS.clsReceiptPrinter") as printer:
            printer.IfInitPrinter()
            header = {"headerDetail": [{"EngName": "Sunrise Club", "ChiName": "旭日會所", "Value": ""}]}
            self.assertIs(printer.mtdPrintReceipt(json.dumps(header, ensure_ascii=False)), True, printer.PrintErrDesc)
            self.assertIs(printer.PrintSuccess, True)
        pdfs = sorted(glob.glob(os.path.join(folder, "*.pdf")))
        self.assertEqual(len(pdfs), 2, "the official receipt and its copy")
        texts = [re.sub(r"\s+", " ", counter_day.pdf_text(p)) for p in pdfs]
        self.assertTrue(any("Official Receipt" in t for t in texts), texts)
        self.assertTrue(any("Receipt Copies" in t for t in texts), texts)
        for text in texts:
            self.assertIn("Sunrise Club", text)
            self.assertIn("旭日會所", text)


class Json(InProcessTest):
    def test_a_document_comes_back_as_it_went_in(self):
        document = {"name": "陳大文", "flat": {"block": "B", "floor": 12}, "fees": [120.5, -3, 0],
                    "active": True, "note": None, "quote": "a \"b\"\n"}
        text = json.dumps(document, ensure_ascii=False)
        with zan_pos.create("ZAN_POS.clsJSON") as parser:
            self.assertEqual(parser.mtdStringToJSON(text, "", "", ""), (True, text, "", "", ""))
            self.assertEqual(json.loads(parser.mtdToString()), document)
            self.assertEqual(parser.mtdGetItem("name"), "陳大文")

    def test_text_that_is_no_document_has_its_error_written_back(self):
        with zan_pos.create("ZAN_POS.clsJSON") as parser:
            parser.mtdStringToJSON("[1]")
            self.assertEqual(parser.mtdStringToJSON("abc", "", "", ""),
                             (True, "abc", 2070102, "Invalid JSON String", "basGlobalJSONFunc.mfStringToJSON"))
            self.assertEqual(parser.last_args, ["abc", 2070102, "Invalid JSON String",
                                                "basGlobalJSONFunc.mfStringToJSON"])
            self.assertEqual(parser.mtdToString(), "[1]", "the document before stays")


class FtpPeerInProcess(threading.Thread):
    """An FTP peer on a thread of this process that logs anyone in: it can
    only answer while the interpreter lets its thread run."""

    REPLIES = {"USER": b"331 Password please\r\n", "PASS": b"230 Logged in\r\n", "PWD": b'257 "/"\r\n',
               "QUIT": b"221 Bye\r\n"}

    def __init__(self):
        super().__init__(daemon=True)
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.address = "127.0.0.1:%d" % self.listener.getsockname()[1]
        self.commands = []

    def run(self):
        connection, _ = self.listener.accept()
        with connection, connection.makefile("rwb") as stream:
            stream.write(b"220 Ready\r\n")
            stream.flush()
            for line in stream:
                verb = line.split()[0].decode().upper() if line.split() else ""
                self.commands.append(verb)
                stream.write(self.REPLIES.get(verb, b"200 OK\r\n"))
                stream.flush()
                if verb == "QUIT":
                    break


class Values(InProcessTest):
    def test_each_kind_of_argument_arrives_as_its_value(self):
        with zan_pos.create("ZAN_POS.clsOctopus") as octopus:
            cases = [(100048, "100048"), (1.5, "1.5"), (True, "True"), (2 ** 40, "1099511627776"),
                     (2 ** 70, "1.18059162071741E+21"), ("陳大文", "陳大文"), ("a\x00b", "a\x00b"),
                     (None, "")]
            for argument, text in cases:
                with self.subTest(argument=argument):
                    octopus.mtdErrDesc(argument)
                    self.assertEqual(octopus.last_args, [text], "converted to the parameter's type")
            self.assertEqual(octopus.mtdErrDesc("100048"), "Insufficient fund")
            octopus.mtdGetActiveXVersion()
            self.assertEqual(octopus.last_args, [], "a call without arguments leaves none")

    def test_texts_come_back_whole(self):
        with zan_pos.create("ZAN_POS.clsJSON") as parser:
            self.assertIs(parser.mtdStringToJSON('{"t": "x\\u0000y", "陳": "大文", "bad": "\\udc80"}')[0], True)
            self.assertEqual(parser.mtdGetItem("t"), "x\x00y", "a NUL inside a text")
            self.assertEqual(parser.mtdGetItem("陳"), "大文")
            self.assertEqual(parser.mtdGetItem("bad"), "\ufffd" * 3, "bytes that are not UTF-8 replaced")

    def test_a_member_that_waits_lets_the_programs_other_threads_run(self):
        # The login waits on a peer that only this process's other thread
        # can answer: held, the interpreter's lock would keep it silent.
        peer = FtpPeerInProcess()
        self.addCleanup(peer.listener.close)
        peer.start()
        with zan_pos.create("ZAN_POS.clsFTP") as ftp:
            self.assertIs(ftp.OpenConnection(peer.address, "pos", "example-pass"), True)
            ftp.CloseConnection()
        self.assertEqual(peer.commands[:2], ["USER", "PASS"])

    def test_threads_calling_at_once_each_get_their_own_answers(self):
        results = {}

        def work(name):
            document = json.dumps({"k": name * 40})
            with zan_pos.create("ZAN_POS.clsJSON") as parser:
                parser.mtdStringToJSON(document)
                get, whole = parser.mtdGetItem, parser.mtdToString
                results[name] = [(get("k"), whole()) for _ in range(3000)]

        threads = [threading.Thread(target=work, args=(name,)) for name in ("a", "bb", "ccc")]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        for name in ("a", "bb", "ccc"):
            expected = (name * 40, json.dumps({"k": name * 40}, separators=(",", ":")))
            self.assertEqual(set(results[name]), {expected}, name)


class Events(InProcessTest):
    def test_an_upload_reports_its_progress_to_the_handler(self):
        served = tempfile.mkdtemp(dir=self.drive.root)
        server = counter_day.FtpServer(served, "pos", "example-pass")
        self.addCleanup(server.stop)
        local = self.drive.path("upload.bin")
        with open(local, "wb") as f:
            f.write(b"x" * 10000)
        progress = []
        with zan_pos.create("ZAN_POS.clsFTP") as ftp:
            cookie = ftp.connect_events(lambda name, args: progress.append((name, args)))
            self.assertIs(ftp.OpenConnection(server.address, "pos", "example-pass"), True)
            self.assertEqual(ftp.last_args[2], "***", "the password is not given back")
            self.assertEqual(ftp.FTPUploadFile(local, "upload.bin")[0], True)
            ftp.disconnect_events(cookie)
            ftp.CloseConnection()
        self.assertTrue(progress)
        self.assertEqual({name for name, _ in progress}, {"FileTransferProgress"})
        self.assertEqual(progress[-1][1], [10000, 10000])
        self.assertEqual(os.path.getsize(os.path.join(served, "upload.bin")), 10000)


class Errors(InProcessTest):
    def test_failures_raise_automation_errors_with_their_numbers(self):
        octopus = zan_pos.create("ZAN_POS.clsOctopus")
        self.addCleanup(octopus.release)
        cases = [
            ("unknown ProgID", lambda: zan_pos.create("ZAN_POS.clsNoSuchClass"), 429),
            ("unknown member", lambda: octopus.call("mtdNoSuchMember"), 438),
            ("required argument missing", lambda: octopus.mtdErrDesc(), 449),
            ("too many arguments", lambda: octopus.mtdErrDesc("1", "2", "3"), 450),
            ("a list as an argument", lambda: octopus.mtdErrDesc([1]), 5),
            ("text where a number belongs", lambda: octopus.mtdDisplayAmount("ten"), 13),
        ]
        for name, action, number in cases:
            with self.subTest(name), self.assertRaises(zan_pos.AutomationError) as raised:
                action()
            self.assertEqual(raised.exception.number, number, name)
            self.assertTrue(raised.exception.description, name)
            self.assertTrue(raised.exception.source, name)

    def test_a_released_object_refuses_calls(self):
        octopus = zan_pos.create("ZAN_POS.clsOctopus")
        self.assertEqual(octopus.mtdErrDesc("100048"), "Insufficient fund")
        octopus.release()
        with self.assertRaises(zan_pos.AutomationError) as raised:
            octopus.mtdErrDesc("100048")
        self.assertEqual(raised.exception.number, 91)

    def test_properties_are_attributes_and_unknown_names_are_not(self):
        with zan_pos.create("zan_pos.CLSOCTOPUS") as octopus:
            octopus.LangCode = "CHI"
            self.assertEqual(octopus.langcode, "CHI")
            with self.assertRaises(AttributeError):
                octopus.NoSuchProperty
            with self.assertRaises(AttributeError):
                octopus.NoSuchProperty = 1


if __name__ == "__main__":
    unittest.main()
