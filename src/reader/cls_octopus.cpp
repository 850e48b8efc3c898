// Construction, properties and the published member list of clsOctopus.

#include "reader/cls_octopus.h"

#include "frame/class_builder.h"
#include "frame/registry.h"

namespace zan_pos {

namespace {
// The constructor applies this as the starting language. Every operator notice is shown in
// LangCode_, which the LangCode property can replace.
constexpr std::string_view kInitialLanguage = "ENG";
// A value shown by the RemainingValue property before any card has set it, distinct from a zero
// balance.
constexpr std::int32_t kUnreadRemainingValue = -999;
}  // namespace

// Every other field keeps its in-class default. blnAuthorised_ therefore starts false, so the
// authorisation gate shows Access Denied until mtdAuthorise succeeds.
clsOctopus::clsOctopus() {
    // The starting language goes through the same setter as the LangCode property.
    setLangCode(std::string(kInitialLanguage));
    RemainingValue_ = kUnreadRemainingValue;
}

namespace {
// The published defaults of the optional poll parameters.
const Variant kNoForceRetry = Variant(std::int16_t{0});
// These Variants are initialised in definition order within this file, so they are ready before
// describe() and the registration at the end of the file use them. A poll that omits
// intForceRetryTimeout or intValue receives 0.
const Variant kNoAmount = Variant(std::int32_t{0});
// ... and of the payments.
const Variant kNoText = Variant(std::string());
// This is the payments' default intForceRetryTimeout. It matches the 20 seconds that, according to
// the header, a recovery always waits regardless of the argument.
const Variant kRecoveryWindow = Variant(std::int16_t{20});
}  // namespace

// Builds the published member table once and returns it on every later call. Callers reach members
// by these string names, so renaming an entry changes what callers must pass.
const ClassInfo& clsOctopus::describe() {
    using C = clsOctopus;
    // The function-local static is built on the first call, and C++ guarantees that initialisation
    // runs only once even when several threads call describe() at the same time. Each parameter
    // list names the member's arguments in order. Optional entries come last in every list: for
    // example, mtdDeductTxn takes three required arguments followed by three optional ones.
    // LangCode is the only property with both a getter and a put entry. TxnHist and JSONTxnHist
    // both read card_.TxnHist.
    static const ClassInfo info =
        ClassBuilder<C>("clsOctopus", ids::kOctopus)
            // Access authorisation.
            .method("mtdAuthorise", &C::mtdAuthorise, {"strEncrypted"})
            // Reader connection and device information.
            .method("mtdInitComm", &C::mtdInitComm)
            .method("mtdPortClose", &C::mtdPortClose)
            .method("mtdReset", &C::mtdReset)
            .method("mtdHouseKeeping", &C::mtdHouseKeeping)
            .method("mtdGetTimeVer", &C::mtdGetTimeVer)
            .method("mtdIsOctopusPlugged", &C::mtdIsOctopusPlugged)
            .method("mtdGetActiveXVersion", &C::mtdGetActiveXVersion)
            .quick()
            .method("mtdGetActiveXVersionFromIni", &C::mtdGetActiveXVersionFromIni)
            // Reader display and diagnostics.
            .method("mtdDisplayAmount", &C::mtdDisplayAmount, {"intV"})
            .method("mtdTestOctopus", &C::mtdTestOctopus, {"intV", "intRV", "intLED", "intSound"})
            .method("mtdIdleDisplay", &C::mtdIdleDisplay)
            .method("mtdClearDisplay", &C::mtdClearDisplay)
            .method("mtdCardErrDisplay", &C::mtdCardErrDisplay)
            .method("mtdWriteID", &C::mtdWriteID, {"intID"})
            // Polls.
            .method("mtdPollTxn", &C::mtdPollTxn,
                    {"intPollSubCom", "intPollTimeout", optional("intForceRetryTimeout", kNoForceRetry),
                     optional("intValue", kNoAmount)})
            .method("mtdPollResidentOctopusTxn", &C::mtdPollResidentOctopusTxn,
                    {"intPollSubCom", "intPollTimeout", optional("intForceRetryTimeout", kNoForceRetry),
                     optional("intValue", kNoAmount)})
            // Card enquiries.
            .method("mtdEnquireRemaining", &C::mtdEnquireRemaining)
            .method("mtdEnquireCardInfo", &C::mtdEnquireCardInfo)
            .method("mtdEnquireLastTenTxn", &C::mtdEnquireLastTenTxn)
            .method("mtdGetCardClassName", &C::mtdGetCardClassName, {"intCardClassCode"})
            .method("mtdGetCardLang", &C::mtdGetCardLang, {"intCardLangCode"})
            .method("mtdGetAvalAutoPayAmount", &C::mtdGetAvalAutoPayAmount)
            // Card payments.
            .method("mtdDeductTxn", &C::mtdDeductTxn,
                    {"intValue", "strReceiptNo", "strUsrID", optional("strClubHouseID", kNoText),
                     optional("strFullReceiptNo", kNoText), optional("intForceRetryTimeout", kRecoveryWindow)})
            .method("mtdAddValueTxn", &C::mtdAddValueTxn,
                    {"intValue", "intType", "strReceiptNo", "strUsrID", optional("strClubHouseID", kNoText),
                     optional("strFullReceiptNo", kNoText), optional("intForceRetryTimeout", kRecoveryWindow)})
            .method("mtdPollTxn100022", &C::mtdPollTxn100022,
                    {"intPollSubCom", "intPollTimeout", "strOriginalCard", "strUsrID", "intValue", "strReceiptNo",
                     "str100022ErrCde", "strAction", optional("intForceRetryTimeout", kNoForceRetry)})
            // Working folders, journal, result codes.
            .method("mtdCreateOctopusFolder", &C::mtdCreateOctopusFolder)
            .method("mtdErrDesc", &C::mtdErrDesc, {"strErrorCode"})
            .method("mtdGetOctopusLastSuccessDeduct", &C::mtdGetOctopusLastSuccessDeduct)
            // File transfers, folder housekeeping and the exchange file.
            .method("mtdFTPUploadFile", &C::mtdFTPUploadFile,
                    {"strServerName", "strUsrName", "strPwd", "strLocalFile", "strTargetFile"})
            .method("mtdFTPDownloadFile", &C::mtdFTPDownloadFile,
                    {"strServerName", "strUsrName", "strPwd", "strTargetFilePath", "strFileType"})
            .method("mtdFTPDeleteFile", &C::mtdFTPDeleteFile, {"strServerName", "strUsrName", "strPwd", "strTargetFile"})
            .method("mtdGetLatestWebFileName", &C::mtdGetLatestWebFileName,
                    {"strRequestURL", "strUsrName", "strPwd", "strFileName", "strFileType"})
            .method("mtdGetWebFile", &C::mtdGetWebFile, {"strRequestURL", "strUsrName", "strPwd", "strFileType"})
            .method("mtdGetWebSetupFile", &C::mtdGetWebSetupFile,
                    {"strRequestURL", "strInstallFullPath", "strUsrName", "strPwd"})
            .method("mtdPutWebFile", &C::mtdPutWebFile, {"strRequestURL", "strUserName", "strPwd", "strFileName"})
            .method("mtdHouseKeepUploadFolder", &C::mtdHouseKeepUploadFolder)
            .method("mtdHouseKeepDownloadFolder", &C::mtdHouseKeepDownloadFolder,
                    {"strFilePath", "strFileName", "strFileType"})
            .method("mtdCreateFolder", &C::mtdCreateFolder, {"strFolderName"})
            .method("mtdListSubFolder", &C::mtdListSubFolder, {"strParentFolder"})
            .method("mtdGenXFile", &C::mtdGenXFile, {"strRequestURL", "strUsrName", "strPwd"})
            // Properties.
            .get("ErrCode", &C::ErrCode)
            .get("TxnHist", &C::TxnHist)
            .get("JSONTxnHist", &C::JSONTxnHist)
            .get("JSONLastSuccessDeduct", &C::JSONLastSuccessDeduct)
            .get("CardNo", &C::CardNo)
            .get("LangCode", &C::LangCode)
            .put("LangCode", &C::setLangCode, "strCode")
            .get("TxnValue", &C::TxnValue)
            .get("RemainingValue", &C::RemainingValue)
            .get("OriginalValue", &C::OriginalValue)
            .get("CardClass", &C::CardClass)
            .get("CardLang", &C::CardLang)
            .get("CardAvalFund", &C::CardAvalFund)
            .get("CardAVDetail", &C::CardAVDetail)
            .get("CardAVMach", &C::CardAVMach)
            .get("CardManufactureID", &C::CardManufactureID)
            .get("DeviceID", &C::DeviceID)
            .get("OperID", &C::OperID)
            .get("DevTime", &C::DevTime)
            .get("CompID", &C::CompID)
            .get("KeyVer", &C::KeyVer)
            .get("EODVer", &C::EODVer)
            .get("BLVer", &C::BLVer)
            .get("FIRMVer", &C::FIRMVer)
            .get("CCHSVer", &C::CCHSVer)
            .get("LocID", &C::LocID)
            .get("IntermBLVer", &C::IntermBLVer)
            .quickProperties()
            .build();
    // The reference refers to the function-local static, so it stays valid for the rest of the
    // program.
    return info;
}

// Registers clsOctopus with the frame's registry at namespace scope, after the default Variants
// above have been initialised.
ZAN_POS_REGISTER_CLASS(clsOctopus)

}  // namespace zan_pos
