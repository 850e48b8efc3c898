#pragma once

// The contactless card reader terminal. One instance is one terminal session:
// its card fields, device information, language and authorisation are its
// own. The members are spread over reader/*.cpp, one file per concern.

#include <cstdint>
#include <string>

#include "frame/object.h"

namespace zan_pos {

class clsOctopus : public Object {
public:
    clsOctopus();
    static const ClassInfo& describe();
    const ClassInfo& classInfo() const override { return describe(); }

    // ---- properties --------------------------------------------------------
    std::string ErrCode() const { return ErrCode_; }
    std::string TxnHist() const { return TxnHist_; }
    std::string JSONTxnHist() const { return TxnHist_; }
    std::string JSONLastSuccessDeduct() const { return JSONLastSuccessDeduct_; }
    std::string CardNo() const { return CardNo_; }
    std::string LangCode() const { return LangCode_; }
    void setLangCode(std::string strCode) { LangCode_ = std::move(strCode); }
    std::int32_t TxnValue() const { return TxnValue_; }
    std::int32_t RemainingValue() const { return RemainingValue_; }
    std::int32_t OriginalValue() const { return OriginalValue_; }
    std::int16_t CardClass() const { return CardClass_; }
    std::int16_t CardLang() const { return CardLang_; }
    Variant CardAvalFund() const { return Variant(CardAvalFund_); }
    Variant CardAVDetail() const { return Variant(CardAVDetail_); }
    Variant CardAVMach() const { return Variant(CardAVMach_); }
    Variant CardManufactureID() const { return Variant(CardManufactureID_); }
    Variant DeviceID() const { return Variant(DeviceID_); }
    Variant OperID() const { return Variant(OperID_); }
    Variant DevTime() const { return Variant(DevTime_); }
    Variant CompID() const { return Variant(CompID_); }
    Variant KeyVer() const { return Variant(KeyVer_); }
    Variant EODVer() const { return Variant(EODVer_); }
    Variant BLVer() const { return Variant(BLVer_); }
    Variant FIRMVer() const { return Variant(FIRMVer_); }
    Variant CCHSVer() const { return Variant(CCHSVer_); }
    Variant LocID() const { return Variant(LocID_); }
    Variant IntermBLVer() const { return Variant(IntermBLVer_); }

    // ---- working folders and the deduct journal (not gated, see
    // octopus_files.cpp) ------------------------------------------------------
    // Creates the working folders; always the empty variant. Does not trap.
    Variant mtdCreateOctopusFolder();
    // The deduct journal's content, trimmed; empty text on any failure.
    std::string mtdGetOctopusLastSuccessDeduct();
    // The English description of a result code; empty for an empty code.
    // Does not trap.
    std::string mtdErrDesc(const std::string& strErrorCode);

private:
    // Whole-file reader of the journal; the empty variant on failure.
    Variant mtdReadFileText(const std::string& strPath);

    // Card fields (filled from poll data).
    std::string CardNo_;
    std::int32_t CardAVDetail_ = 0;
    std::int32_t CardAVMach_ = 0;
    std::int16_t CardClass_ = 0;
    std::int16_t CardLang_ = 0;
    std::int16_t CardAvalFund_ = 0;
    std::string CardManufactureID_;
    // Reader device information, in the order the reader reports it.
    std::int32_t DeviceID_ = 0, OperID_ = 0, DevTime_ = 0, CompID_ = 0, KeyVer_ = 0, EODVer_ = 0, BLVer_ = 0,
                 FIRMVer_ = 0, CCHSVer_ = 0, LocID_ = 0, IntermBLVer_ = 0;
    std::string LangCode_;
    bool blnAuthorised_ = false;
    std::int32_t OriginalValue_ = 0;
    std::int32_t RemainingValue_ = 0;
    std::int32_t TxnValue_ = 0;  // never assigned
    std::string TxnHist_;
    std::string JSONLastSuccessDeduct_;  // never assigned
    std::string ErrCode_;
};

}  // namespace zan_pos
