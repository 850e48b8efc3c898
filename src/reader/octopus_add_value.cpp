// Value loaded onto the card presented.

#include "frame/automation_error.h"
#include "frame/trap.h"
#include "platform/os/services.h"
#include "reader/cls_octopus.h"
#include "reader/payment_kind.h"
#include "reader/transaction_block.h"

namespace zan_pos {

namespace {

// The add-value type crosses to the reader as one byte; a wider value is an
// overflow, found at the library call, after the card has been polled.
std::uint8_t typeByte(std::int32_t intType) {
    if (intType < 0 || intType > 255) err::raise(err::kOverflow, "add-value type " + std::to_string(intType));
    return static_cast<std::uint8_t>(intType);
}

}  // namespace

bool clsOctopus::mtdAddValueTxn(std::int32_t intValue, std::int32_t intType, const std::string& strReceiptNo,
                                const std::string& strUsrID, const std::string& strClubHouseID,
                                const std::string& strFullReceiptNo,
                                std::int16_t /*intForceRetryTimeout: the recovery window is fixed*/) {
    return trapFailures(false, [&] {
        if (!mtdCheckAuthorised()) return false;
        AddValueBlock block = addValueBlock(strReceiptNo);
        return takePayment(
            kAddValuePayment,
            [&] { return platform::services().reader->AddValue(intValue, typeByte(intType), block.data()); },
            intValue, strUsrID, strClubHouseID, strFullReceiptNo);
    });
}

}  // namespace zan_pos
