#pragma once

#include <string>

#include "frame/object.h"

namespace zan_pos {

// Opens the till drawer wired to the receipt printer by sending it the
// drawer-kick bytes as a raw print job named "DRAWERKICK".
class clsCashDrawer : public Object {
public:
    static const ClassInfo& describe();
    const ClassInfo& classInfo() const override { return describe(); }

    // The five code bytes from the arguments, or from setting.ini when
    // blnUseIni (the caller then sees the settings' values), to the default
    // printer. Does not trap: conversion and printer errors reach the caller.
    Variant mtdOpenCashDrawer(std::string& strPortName, bool& blnUseIni, std::string& strFirstByte,
                              std::string& strSecondByte, std::string& strThirdByte, std::string& strFourthByte,
                              std::string& strFifthByte);
    // Sends the codes of a comma-separated list, one byte each, to the named
    // printer; raises error 1 naming the printer when it cannot.
    void openTillDrawerUsb(std::string sUsbPrinterName, std::string sOpenCodes);
};

}  // namespace zan_pos
