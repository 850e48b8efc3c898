#pragma once

#include <memory>
#include <string>

#include "frame/object.h"
#include "frame/variant.h"
#include "platform/db/record_set.h"

namespace zan_pos {

// Look-ups of the estate and its residents: each runs one stored procedure
// with one named parameter on its own connection and leaves the rows as
// record-list text in JSONResult; the photo look-up writes the photo to the
// file "temp" of the ImagePath folder.
class clsHabitra : public Object {
public:
    clsHabitra() = default;
    ~clsHabitra() override;
    clsHabitra(const clsHabitra&) = delete;
    clsHabitra& operator=(const clsHabitra&) = delete;

    static const ClassInfo& describe();
    const ClassInfo& classInfo() const override { return describe(); }

    // Keeps the login for later look-ups; vstrPwd is a password token,
    // decrypted here. Connects to nothing. Always true.
    bool mtdInitDB(const std::string& vstrDBServer, const std::string& vstrDBName, const std::string& vstrUsrID,
                   const std::string& vstrPwd);

    bool mtdGetSite(const std::string& strCodeValue);
    bool mtdGetPortion(const std::string& strCodeValue);
    bool mtdGetBlock(const std::string& strCodeValue);
    bool mtdGetFloor(const std::string& strCodeValue);
    bool mtdGetUnit(const std::string& strCodeValue);
    bool mtdGetPersonInfoByPID(const std::string& strPID);
    bool mtdGetPersonInfoByBarcode(const std::string& strBarcode);
    bool mtdGetPersonInfoByOctopusID(const std::string& strOctopusID);
    bool mtdGetPersonPhoto(const std::string& strPeye);
    bool mtdKillImgFile();

    Variant JSONResult() const { return Variant(jsonResult_); }
    Variant ImagePath() const { return Variant(imagePath_); }

private:
    // A token decrypted with the configured password; empty when it fails.
    std::string mtdDecryptText(const std::string& strEncrypted);
    // Runs the procedure on a connection of its own; throws on failure.
    std::shared_ptr<platform::RecordSet> runStoredProcedure(std::string_view procedure, std::string_view parameter,
                                                            std::string_view value);
    bool lookUp(std::string_view procedure, std::string_view parameter, const std::string& value);

    std::string server_;
    std::string database_;
    std::string user_;
    std::string password_;
    std::string jsonResult_;
    std::string imagePath_;
};

}  // namespace zan_pos
