// A sale charged to the card presented.

#include "frame/trap.h"
#include "platform/os/services.h"
#include "reader/cls_octopus.h"
#include "reader/payment_kind.h"
#include "reader/transaction_block.h"

namespace zan_pos {

// Authorisation is checked before the transaction block is built from the receipt number. The
// attempt lambda captures the block and amount by reference, so every retry inside takePayment
// sends the same block. Any trapped failure gives false.
bool clsOctopus::mtdDeductTxn(std::int32_t intValue, const std::string& strReceiptNo, const std::string& strUsrID,
                              const std::string& strClubHouseID, const std::string& strFullReceiptNo,
                              std::int16_t /*intForceRetryTimeout: the recovery window is fixed*/) {
    return trapFailures(false, [&] {
        if (!mtdCheckAuthorised()) return false;
        DeductBlock block = deductBlock(strReceiptNo);
        return takePayment(
            kDeductPayment, [&] { return platform::services().reader->Deduct(intValue, block.data()); }, intValue,
            strUsrID, strClubHouseID, strFullReceiptNo);
    });
}

}  // namespace zan_pos
