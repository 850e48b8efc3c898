#pragma once

// A receipt printer that records what it is asked to print, registered under
// the receipt printer's ProgID for the lifetime of a RecordingPrinterScope,
// so that the card terminal reaches it exactly as it reaches the real one.

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "frame/class_builder.h"
#include "frame/registry.h"

namespace zan_pos::test {

struct IncompleteNotice {
    std::int32_t intTxnAmt;
    std::string strReceiptNo, strUsrID, strDevID, strOctopusID, strShopID;
    bool operator==(const IncompleteNotice&) const = default;
};

// What the printers created during a scope were asked, and how they answer.
struct PrinterScript {
    int inits = 0;
    std::vector<IncompleteNotice> notices;
    std::deque<Variant> answers;        // answers of the next notices; then true
    std::function<void()> onNotice;     // runs at every notice, before it answers
};

class RecordingPrinter final : public Object {
public:
    static PrinterScript*& script() {
        static PrinterScript* current = nullptr;
        return current;
    }

    static const ClassInfo& describe() {
        using C = RecordingPrinter;
        static const ClassInfo info =
            ClassBuilder<C>("clsReceiptPrinter", ids::kReceiptPrinter)
                .method("IfInitPrinter", &C::IfInitPrinter)
                .method("mtdPrint100022ErrReceipt", &C::mtdPrint100022ErrReceipt,
                        {"intTxnAmt", "strReceiptNo", "strUsrID", "strDevID", "strOctopusID", "strShopID"})
                .get("PrintSuccess", &C::PrintSuccess)
                .build();
        return info;
    }
    const ClassInfo& classInfo() const override { return describe(); }

    void IfInitPrinter() { ++script()->inits; }
    Variant mtdPrint100022ErrReceipt(std::int32_t intTxnAmt, const std::string& strReceiptNo,
                                     const std::string& strUsrID, const std::string& strDevID,
                                     const std::string& strOctopusID, const std::string& strShopID) {
        PrinterScript& s = *script();
        s.notices.push_back({intTxnAmt, strReceiptNo, strUsrID, strDevID, strOctopusID, strShopID});
        if (s.onNotice) s.onNotice();
        Variant answer(true);
        if (!s.answers.empty()) {
            answer = s.answers.front();
            s.answers.pop_front();
        }
        success_ = !answer.isNull() && !answer.isEmpty() && answer.toBool();
        return answer;
    }
    bool PrintSuccess() const { return success_; }

private:
    bool success_ = false;
};

class RecordingPrinterScope {
public:
    RecordingPrinterScope() { RecordingPrinter::script() = &script; }
    ~RecordingPrinterScope() { RecordingPrinter::script() = nullptr; }
    RecordingPrinterScope(const RecordingPrinterScope&) = delete;
    RecordingPrinterScope& operator=(const RecordingPrinterScope&) = delete;

    PrinterScript script;

private:
    ScopedRegistration registration_{RecordingPrinter::describe()};
};

}  // namespace zan_pos::test
