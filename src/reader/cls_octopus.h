#pragma once

// The contactless card reader terminal. One instance is one terminal session:
// its card fields, device information, language and authorisation are its
// own. The members are spread over reader/*.cpp, one file per concern.

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/date.h"
#include "frame/object.h"
#include "platform/os/dov_abi.h"
#include "reader/notices.h"
#include "reader/poll_data.h"

namespace zan_pos {

struct PaymentKind;  // a deduct or an add-value (reader/payment_kind.h)

class clsOctopus : public Object {
public:
    clsOctopus();
    static const ClassInfo& describe();
    const ClassInfo& classInfo() const override { return describe(); }

    // ---- properties --------------------------------------------------------
    std::string ErrCode() const { return ErrCode_; }
    std::string TxnHist() const { return card_.TxnHist; }
    std::string JSONTxnHist() const { return card_.TxnHist; }
    std::string JSONLastSuccessDeduct() const { return JSONLastSuccessDeduct_; }
    std::string CardNo() const { return card_.CardNo; }
    std::string LangCode() const { return LangCode_; }
    void setLangCode(std::string strCode) { LangCode_ = std::move(strCode); }
    std::int32_t TxnValue() const { return TxnValue_; }
    std::int32_t RemainingValue() const { return RemainingValue_; }
    std::int32_t OriginalValue() const { return OriginalValue_; }
    std::int16_t CardClass() const { return card_.CardClass; }
    std::int16_t CardLang() const { return card_.CardLang; }
    Variant CardAvalFund() const { return Variant(card_.CardAvalFund); }
    Variant CardAVDetail() const { return Variant(card_.CardAVDetail); }
    Variant CardAVMach() const { return Variant(card_.CardAVMach); }
    Variant CardManufactureID() const { return Variant(card_.CardManufactureID); }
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

    // ---- access authorisation (octopus_access.cpp) --------------------------
    // Authorises this instance with the pass phrase or a token of the
    // expected text; anything else revokes an earlier authorisation.
    bool mtdAuthorise(const std::string& strEncrypted);

    // ---- reader connection and device information (octopus_connection.cpp) --
    bool mtdInitComm();
    bool mtdPortClose();
    bool mtdReset();
    bool mtdHouseKeeping();
    bool mtdGetTimeVer();
    // Settings and version queries: not gated, do not trap.
    bool mtdIsOctopusPlugged();
    std::string mtdGetActiveXVersion();
    std::string mtdGetActiveXVersionFromIni();

    // ---- reader display and diagnostics (octopus_display.cpp) ---------------
    bool mtdDisplayAmount(std::int32_t intV);
    bool mtdTestOctopus(std::int32_t intV, std::int32_t intRV, std::int16_t intLED, std::int16_t intSound);
    bool mtdIdleDisplay();
    bool mtdClearDisplay();
    bool mtdCardErrDisplay();
    bool mtdWriteID(std::int32_t intID);  // not gated

    // ---- polls (octopus_poll.cpp) -------------------------------------------
    // The sub-command (0-2, else 0) and the time-out (clamped to 0-30) are
    // written back to the caller.
    bool mtdPollTxn(std::int16_t& intPollSubCom, std::int16_t& intPollTimeout, std::int16_t intForceRetryTimeout,
                    std::int32_t intValue);
    // The same, also accepting a card the scheme refuses for payment but
    // that could be read (blocked, long unused, failed authentication).
    bool mtdPollResidentOctopusTxn(std::int16_t& intPollSubCom, std::int16_t& intPollTimeout,
                                   std::int16_t intForceRetryTimeout, std::int32_t intValue);

    // ---- card enquiries (octopus_enquiries.cpp) ------------------------------
    bool mtdEnquireRemaining();
    bool mtdEnquireCardInfo();
    bool mtdEnquireLastTenTxn();
    std::string mtdGetCardClassName(std::int16_t intCardClassCode);
    std::string mtdGetCardLang(std::int16_t intCardLangCode);
    std::int32_t mtdGetAvalAutoPayAmount();

    // ---- card payments (octopus_deduct.cpp, octopus_add_value.cpp,
    // octopus_payment.cpp, octopus_recovery.cpp) -------------------------------
    // Charges intValue to the card presented; the receipt number's last four
    // characters go into the reader's transaction block. intForceRetryTimeout
    // is accepted and not read: a recovery always waits 20 seconds.
    bool mtdDeductTxn(std::int32_t intValue, const std::string& strReceiptNo, const std::string& strUsrID,
                      const std::string& strClubHouseID, const std::string& strFullReceiptNo,
                      std::int16_t intForceRetryTimeout);
    // Loads intValue onto the card presented; intType (0-255) goes to the
    // reader as one byte. Ends with the "Transaction Complete" notice.
    bool mtdAddValueTxn(std::int32_t intValue, std::int32_t intType, const std::string& strReceiptNo,
                        const std::string& strUsrID, const std::string& strClubHouseID,
                        const std::string& strFullReceiptNo, std::int16_t intForceRetryTimeout);
    // After an incomplete transaction: waits until strOriginalCard is read
    // again (true) or the operator cancels (false); once the quiet window of
    // intForceRetryTimeout seconds has passed, prints the customer notice
    // (at most once) and offers Cancel. Sub-command and time-out are
    // normalised and written back as mtdPollTxn does.
    bool mtdPollTxn100022(std::int16_t& intPollSubCom, std::int16_t& intPollTimeout, const std::string& strOriginalCard,
                          const std::string& strUsrID, std::int32_t intValue, const std::string& strReceiptNo,
                          const std::string& str100022ErrCde, const std::string& strAction,
                          std::int16_t intForceRetryTimeout);

    // ---- working folders and the deduct journal (not gated, see
    // octopus_files.cpp) ------------------------------------------------------
    // Creates the working folders; always the empty variant. Does not trap.
    Variant mtdCreateOctopusFolder();
    // The deduct journal's content, trimmed; empty text on any failure.
    std::string mtdGetOctopusLastSuccessDeduct();
    // The English description of a result code; empty for an empty code.
    // Does not trap.
    std::string mtdErrDesc(const std::string& strErrorCode);

    // ---- file transfers and folder housekeeping (not gated; transfer/octopus_*.cpp) ----
    // Passwords arrive as tokens and are decrypted just before use.
    bool mtdFTPUploadFile(const std::string& strServerName, const std::string& strUsrName, const std::string& strPwd,
                          const std::string& strLocalFile, const std::string& strTargetFile);
    bool mtdFTPDownloadFile(const std::string& strServerName, const std::string& strUsrName,
                            const std::string& strPwd, const std::string& strTargetFilePath,
                            const std::string& strFileType);
    bool mtdFTPDeleteFile(const std::string& strServerName, const std::string& strUsrName, const std::string& strPwd,
                          const std::string& strTargetFile);
    // Does not trap: a failed request or a malformed listing entry raises.
    bool mtdGetLatestWebFileName(const std::string& strRequestURL, const std::string& strUsrName,
                                 const std::string& strPwd, std::string& strFileName, const std::string& strFileType);
    bool mtdGetWebFile(const std::string& strRequestURL, const std::string& strUsrName, const std::string& strPwd,
                       const std::string& strFileType);
    bool mtdGetWebSetupFile(const std::string& strRequestURL, const std::string& strInstallFullPath,
                            const std::string& strUsrName, const std::string& strPwd);
    bool mtdPutWebFile(const std::string& strRequestURL, const std::string& strUserName, const std::string& strPwd,
                       const std::string& strFileName);
    // Housekeeping does not trap: failures reach the caller.
    Variant mtdHouseKeepUploadFolder();
    Variant mtdHouseKeepDownloadFolder(const std::string& strFilePath, const std::string& strFileName,
                                       const std::string& strFileType);
    Variant mtdCreateFolder(const std::string& strFolderName);
    std::string mtdListSubFolder(const std::string& strParentFolder);

    // ---- exchange file (gated; reader/octopus_exchange_file.cpp) -------------
    // The 128-character name buffer when the file was made, uploaded and
    // archived; empty text otherwise.
    std::string mtdGenXFile(const std::string& strRequestURL, const std::string& strUsrName,
                            const std::string& strPwd);

private:
    using PollBuffer = std::array<char, dov::kPollDataSize>;

    // Whole-file reader of the journal; the empty variant on failure.
    Variant mtdReadFileText(const std::string& strPath);

    // The authorisation gate of every reader operation: shows the Access
    // Denied notice when this instance is not authorised.
    bool mtdCheckAuthorised();
    // A token decrypted with the configured password; empty when it fails.
    std::string mtdDecryptText(const std::string& strEncrypted);

    // Operator notices.
    void mtdShowPollingMsg() { showNotice(Notice::Polling, LangCode_); }
    void mtdShowTxnCompleteMsg() { showNotice(Notice::TxnComplete, LangCode_); }
    void mtdShowXFileCompleteMsg() { showNotice(Notice::XFileComplete, LangCode_); }
    void mtdShowFirmwareMsg() { showNotice(Notice::Firmware, LangCode_); }
    void mtdShowAccessDeniedMsg() { showNotice(Notice::AccessDenied, LangCode_); }

    // Reopens the reader after a communication error and shows the amount
    // again.
    void mtdReconnectOnCommErr(std::int32_t intErrCode, std::int32_t intValue);
    // Decodes poll data into the card fields (gated: TxnHist emptied when
    // not authorised).
    void mtdParsePollData(std::int16_t intPollSubCom, const std::string& strPollData);

    // One display call; true when the reader answers 0.
    bool showOnReader(std::int32_t amount, std::int32_t remaining, std::uint8_t led, std::uint8_t sound);
    // The poll loop shared by the two poll operations.
    bool pollCard(bool resident, std::int16_t& intPollSubCom, std::int16_t& intPollTimeout,
                  std::int16_t intForceRetryTimeout, std::int32_t intValue);
    std::int32_t pollReader(std::int16_t subCommand, std::int16_t timeout, PollBuffer& buffer);
    // Decodes the polled card and records its value.
    void acceptPolledCard(std::int16_t subCommand, const PollBuffer& buffer, std::int32_t value);

    // ---- card payments ------------------------------------------------------
    // The road a deduct and an add-value share once the block is built: poll,
    // the library call `attempt`, operator retries and the recovery, then the
    // log line and the journal.
    bool takePayment(const PaymentKind& kind, const std::function<std::int32_t()>& attempt, std::int32_t intValue,
                     const std::string& strUsrID, const std::string& strClubHouseID,
                     const std::string& strFullReceiptNo);
    // ---- records of a card transaction (octopus_records.cpp) ----------------
    // Once the reader has acted, a record that cannot be written must not
    // change what the payment answers or skip a step of the recovery: these
    // write it, and when that fails tell the operator instead of failing.
    void logTransaction(Date when, std::string_view category, std::string_view message);
    void journalPayment(Date paid, std::int32_t intValue, const std::string& strFullReceiptNo,
                        const std::string& strClubHouseID);
    void tellUnwritten(TransactionRecord record, const std::string& file, const std::exception& why);
    // One payment or recovery, nested ones included: within it each record
    // file that cannot be written is told once.
    class TransactionScope {
    public:
        explicit TransactionScope(clsOctopus& terminal);
        ~TransactionScope();
        TransactionScope(const TransactionScope&) = delete;
        TransactionScope& operator=(const TransactionScope&) = delete;

    private:
        clsOctopus& terminal_;
    };

    // Prints the incomplete-transaction notice; true when the printer says so.
    bool printIncompleteNotice(Object& printer, std::int32_t intValue, const std::string& strReceiptNo,
                               const std::string& strUsrID, const std::string& strOriginalCard,
                               const std::string& workstation);

    CardFields card_;
    // Reader device information, in the order the reader reports it.
    std::int32_t DeviceID_ = 0, OperID_ = 0, DevTime_ = 0, CompID_ = 0, KeyVer_ = 0, EODVer_ = 0, BLVer_ = 0,
                 FIRMVer_ = 0, CCHSVer_ = 0, LocID_ = 0, IntermBLVer_ = 0;
    std::string LangCode_;
    bool blnAuthorised_ = false;
    std::int32_t OriginalValue_ = 0;
    std::int32_t RemainingValue_ = 0;
    std::int32_t TxnValue_ = 0;  // never assigned
    std::string JSONLastSuccessDeduct_;  // never assigned
    std::string ErrCode_;
    // What the operator has been told is not written, within the open
    // transaction scopes.
    int transactionScopes_ = 0;
    std::vector<std::string> toldUnwritten_;
};

}  // namespace zan_pos
