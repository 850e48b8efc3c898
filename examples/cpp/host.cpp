// A host program of the component: creates the card terminal, calls its
// members by name, answers the operator's boxes itself and follows the
// progress events of an FTP upload.
//
//   host [FTP-SERVER [USER]]      e.g. host 127.0.0.1:2121 pos
//
// The FTP password, when a server is given, is the first line of standard
// input.

#include <zan_pos/zan_pos.hpp>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

// The host's own operator: every box the component raises comes here.
class HostDialogs final : public zan_pos::platform::Dialogs {
public:
    int show(const zan_pos::platform::MessageBox& box) override {
        std::cout << "box: " << box.title << ": " << box.text << '\n';
        return zan_pos::platform::answer::kOK;
    }
};

// Follows an upload through the FileTransferProgress events of clsFTP.
int upload(const std::string& server, const std::string& user) {
    std::string password;
    std::getline(std::cin, password);
    const std::string file = "zan_pos_example.txt";
    std::ofstream(file) << std::string(4096, 'x');

    zan_pos::ObjectPtr ftp = zan_pos::createObject("ZAN_POS.clsFTP");
    ftp->connectEvents([](std::string_view event, std::vector<zan_pos::Variant>& args) {
        std::cout << "event: " << event << ' ' << args[0].toI4() << '/' << args[1].toI4() << '\n';
    });
    std::vector<zan_pos::Variant> login{zan_pos::Variant(server), zan_pos::Variant(user), zan_pos::Variant(password)};
    bool ok = ftp->invoke("OpenConnection", login).toBool();
    if (ok) ok = ftp->invoke("FTPUploadFile", {zan_pos::Variant(file), zan_pos::Variant(file)}).toBool();
    if (!ok) std::cerr << "upload failed: " << ftp->getProperty("LastErrorMessage").toText() << '\n';
    ftp->invoke("CloseConnection");
    std::remove(file.c_str());
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    zan_pos::installDialogProvider(std::make_shared<HostDialogs>());
    try {
        zan_pos::ObjectPtr octopus = zan_pos::createObject("ZAN_POS.clsOctopus");

        // A method with a by-reference argument, and properties.
        std::vector<zan_pos::Variant> code{zan_pos::Variant("100048")};
        std::cout << "mtdErrDesc: " << octopus->invoke("mtdErrDesc", code).toText() << '\n';
        std::cout << "version: " << octopus->invoke("mtdGetActiveXVersion").toText() << '\n';

        // Not authorised yet: the terminal refuses and tells the operator,
        // through the provider installed above.
        const bool opened = octopus->invoke("mtdInitComm").toBool();
        std::cout << "mtdInitComm: " << (opened ? "True" : "False") << '\n';

        octopus->setProperty("LangCode", zan_pos::Variant("CHI"));
        std::cout << "LangCode: " << octopus->getProperty("LangCode").toText() << '\n';

        // A member that does not exist raises an automation error.
        octopus->invoke("mtdNoSuchMember");
    } catch (const zan_pos::AutomationError& e) {
        std::cout << "error " << e.number() << ": " << e.description() << '\n';
    }
    return argc > 1 ? upload(argv[1], argc > 2 ? argv[2] : "anonymous") : 0;
}
