/*
 * Looks up residents' site, location and person records through stored procedures on a configured
 * database server, and exposes each answer as JSON text to automation callers. mtdInitDB must run
 * first: it stores the server, database, user and decrypted password that runStoredProcedure uses
 * to open a fresh connection for every call. lookUp turns the rows into JSON through a clsJSON
 * object and keeps the text for JSONResult. mtdGetPersonPhoto writes the photo bytes to a file
 * whose path ImagePath reports, and mtdKillImgFile deletes that file. Failures are trapped and
 * answered as false.
 */
#include "residents/cls_habitra.h"

#include <filesystem>
#include <sys/stat.h>

#include "frame/class_builder.h"
#include "central/mdl_central.h"
#include "frame/registry.h"
#include "frame/text.h"
#include "frame/trap.h"
#include "platform/files/atomic_file.h"
#include "platform/db/database.h"
#include "platform/crypto/password_cipher.h"
#include "platform/files/paths.h"
#include "residents/habitra_settings.h"

namespace zan_pos {

namespace {

// Every procedure gets this long to answer.
constexpr std::chrono::seconds kCommandTimeout{3600};
// The photo file's name in the ImagePath folder.
constexpr std::string_view kPhotoFileName = "temp";
// The photo's field in the answer of sp_GetPersonPhoto.
constexpr std::string_view kPhotoField = "Photo";

// The photo file: "temp" in the ImagePath folder, or at the root of drive C
// when no folder is configured.
std::filesystem::path photoFile() {
    const std::string folder = readSetting(habitra::kSection, habitra::kImagePath);
    // The backslash path is converted to the host's form.
    if (folder.empty()) return platform::Paths::toHost("\\" + std::string(kPhotoFileName));
    return platform::Paths::matchEntry(platform::Paths::toHost(folder), kPhotoFileName);
}

}  // namespace

const ClassInfo& clsHabitra::describe() {
    using H = clsHabitra;
    // Built once, on the first call, as a function-local static. The listed parameter names are
    // the ones automation callers see. JSONResult and ImagePath have getters only.
    static const ClassInfo info =
        ClassBuilder<H>("clsHabitra", ids::kHabitra)
            .method("mtdInitDB", &H::mtdInitDB, {"vstrDBServer", "vstrDBName", "vstrUsrID", "vstrPwd"})
            .method("mtdGetSite", &H::mtdGetSite, {"strCodeValue"})
            .method("mtdGetPortion", &H::mtdGetPortion, {"strCodeValue"})
            .method("mtdGetBlock", &H::mtdGetBlock, {"strCodeValue"})
            .method("mtdGetFloor", &H::mtdGetFloor, {"strCodeValue"})
            .method("mtdGetUnit", &H::mtdGetUnit, {"strCodeValue"})
            .method("mtdGetPersonInfoByPID", &H::mtdGetPersonInfoByPID, {"strPID"})
            .method("mtdGetPersonInfoByBarcode", &H::mtdGetPersonInfoByBarcode, {"strBarcode"})
            .method("mtdGetPersonInfoByOctopusID", &H::mtdGetPersonInfoByOctopusID, {"strOctopusID"})
            .method("mtdGetPersonPhoto", &H::mtdGetPersonPhoto, {"strPeye"})
            .method("mtdKillImgFile", &H::mtdKillImgFile)
            .get("JSONResult", &H::JSONResult)
            .get("ImagePath", &H::ImagePath)
            .build();
    return info;
}

// The decrypted password is cleared before the object's memory is released.
clsHabitra::~clsHabitra() { platform::wipeSecret(password_); }

bool clsHabitra::mtdInitDB(const std::string& vstrDBServer, const std::string& vstrDBName,
                           const std::string& vstrUsrID, const std::string& vstrPwd) {
    server_ = vstrDBServer;
    database_ = vstrDBName;
    user_ = vstrUsrID;
    // The old secret is wiped before it is replaced. A failed decryption leaves an empty password,
    // yet mtdInitDB still answers true.
    platform::wipeSecret(password_);
    password_ = mtdDecryptText(vstrPwd);
    return true;
}

std::string clsHabitra::mtdDecryptText(const std::string& strEncrypted) {
    // An empty optional or any exception both give empty text.
    return trapFailures(std::string(),
                        [&] { return platform::AccessSecrets::decrypt(strEncrypted).value_or(std::string()); });
}

std::shared_ptr<platform::RecordSet> clsHabitra::runStoredProcedure(std::string_view procedure,
                                                                    std::string_view parameter,
                                                                    std::string_view value) {
    // The login holds its own copy of the password; Wipe clears that copy on every exit, including
    // a thrown exception.
    platform::DatabaseLogin login{server_, database_, user_, password_};
    struct Wipe {
        std::string& secret;
        ~Wipe() { platform::wipeSecret(secret); }
    } wipe{login.password};
    // The connection closes when it goes out of scope; the rows stay.
    const std::unique_ptr<platform::Database> db = platform::openDatabase(habitra::readDatabaseOptions(), login);
    // The database options are reread and a new connection is opened on each call; every procedure
    // may run for up to an hour.
    return db->runProcedure(platform::ProcedureCall{procedure, parameter, value, kCommandTimeout});
}

bool clsHabitra::lookUp(std::string_view procedure, std::string_view parameter, const std::string& value) {
    // On any failure jsonResult_ keeps its previous text.
    return trapFailures(false, [&] {
        Variant rs(std::static_pointer_cast<Object>(
            std::make_shared<platform::RecordSetObject>(runStoredProcedure(procedure, parameter, value))));
        const ObjectPtr json = createObject("ZAN_POS.clsJSON");
        std::vector<Variant> args{std::move(rs)};
        std::string text = json->invoke("RStoJSON", args).toText();
        // RStoJSON answers "null" for no rows and empty text only when it failed.
        if (text.empty()) return false;
        jsonResult_ = std::move(text);
        return true;
    });
}

// Site and portion lookups pass @site; block, floor and unit lookups pass @Portion.
bool clsHabitra::mtdGetSite(const std::string& strCodeValue) { return lookUp("sp_GetSite", "@site", strCodeValue); }
bool clsHabitra::mtdGetPortion(const std::string& strCodeValue) {
    return lookUp("sp_GetPortion", "@site", strCodeValue);
}
bool clsHabitra::mtdGetBlock(const std::string& strCodeValue) {
    return lookUp("sp_GetBlock", "@Portion", strCodeValue);
}
bool clsHabitra::mtdGetFloor(const std::string& strCodeValue) {
    return lookUp("sp_GetFloor", "@Portion", strCodeValue);
}
bool clsHabitra::mtdGetUnit(const std::string& strCodeValue) { return lookUp("sp_GetUnit", "@Portion", strCodeValue); }
bool clsHabitra::mtdGetPersonInfoByPID(const std::string& strPID) {
    return lookUp("sp_GetPersonInfoByPID", "@PID", strPID);
}
bool clsHabitra::mtdGetPersonInfoByBarcode(const std::string& strBarcode) {
    return lookUp("sp_GetPersonInfoByBarcode", "@barcode", strBarcode);
}
bool clsHabitra::mtdGetPersonInfoByOctopusID(const std::string& strOctopusID) {
    return lookUp("sp_GetPersonInfoByOctopusCard", "@OctopusID", strOctopusID);
}

bool clsHabitra::mtdGetPersonPhoto(const std::string& strPeye) {
    return trapFailures(false, [&] {
        // The path is resolved before the query, so a settings or path failure also answers false.
        const std::filesystem::path file = photoFile();
        const std::shared_ptr<platform::RecordSet> rs = runStoredProcedure("sp_GetPersonPhoto", "@PEye", strPeye);

        Bytes photo;
        // Only the first row is read, and only the first field named Photo, matched without regard
        // to case. A null value leaves the photo empty.
        if (rs->isOpen() && !rs->eof()) {
            for (std::size_t i = 0; i < rs->fieldCount(); ++i) {
                if (!equalsNoCase(rs->fieldName(i), kPhotoField)) continue;
                const Variant value = rs->fieldValue(i);
                if (!value.isNull()) photo = value.toBytes();
                break;
            }
        }
        // No photo, or a single byte: nothing worth showing.
        if (photo.size() < 2) {
            // Clearing the path means ImagePath does not report an earlier photo; the earlier file
            // itself stays on disk.
            imagePath_.clear();
            return false;
        }
        // The file is replaced whole, so a shorter photo never keeps the tail
        // of the one before; it shows a resident's face, so only its owner
        // may read it.
        platform::writeFileAtomically(
            file, std::string_view(reinterpret_cast<const char*>(photo.data()), photo.size()), S_IRUSR | S_IWUSR);
        // The path is set only after the write succeeded.
        imagePath_ = file.string();
        return true;
    });
}

bool clsHabitra::mtdKillImgFile() {
    return trapFailures(false, [&] {
        // A missing file makes remove return false rather than throw, so this still answers true;
        // other filesystem errors throw and give false.
        std::filesystem::remove(photoFile());
        return true;
    });
}

// Makes clsHabitra creatable by name through the registry, as createObject does for clsJSON.
ZAN_POS_REGISTER_CLASS(clsHabitra)

}  // namespace zan_pos
