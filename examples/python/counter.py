#!/usr/bin/python3
"""A Python host of the component, in-process: the card terminal's members
as attributes, a property, the operator's boxes
answered here, and an automation error.

    python3 counter.py            (the installed package and library)
"""

import zan_pos


def operator(box):
    """Every box the component raises comes here; the answer is a button."""
    print(f"box: {box.title}: {box.text}")
    return zan_pos.OK


def main():
    zan_pos.set_dialog_handler(operator)
    with zan_pos.create("ZAN_POS.clsOctopus") as octopus:
        print("mtdErrDesc:", octopus.mtdErrDesc("100048"))
        # Not authorised yet: the terminal refuses and tells the operator.
        print("mtdInitComm:", octopus.mtdInitComm())
        octopus.LangCode = "CHI"
        print("LangCode:", octopus.LangCode)
        try:
            octopus.call("mtdNoSuchMember")
        except zan_pos.AutomationError as error:
            print(f"error {error.number}: {error.description}")


if __name__ == "__main__":
    main()
