// zanpos print / zanpos drawer: receipts and the drawer kick from the shell.
//
//   zanpos print test [--to NAME]
//   zanpos print receipt HEADER.json [RECEIPT.json CHARGE.json UNIT.json PAYMENT.json] [--to NAME]
//   zanpos drawer [--to NAME] [--codes LIST]
//
// NAME is any printer name the component understands (a CUPS queue,
// socket://host:port, a /dev/ path, a folder); without it the default printer
// is used. Each job that went out is reported with where it went.

#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "frame/automation_error.h"
#include "frame/registry.h"
#include "central/mdl_central.h"
#include "platform/os/services.h"

// Fontconfig keeps its configuration and font patterns for the life of the
// process once a receipt has been laid out; the leak checker is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace zan_pos::cli {

namespace {

// The usual kick: pulse pin 2 for 50 ms on, 500 ms off.
constexpr const char* kStandardKick[] = {"27", "112", "0", "25", "250"};

// Passes every job on and tells the user where it went.
class NarratingSpooler final : public platform::Spooler {
public:
    explicit NarratingSpooler(std::shared_ptr<platform::Spooler> inner) : inner_(std::move(inner)) {}

    std::string defaultPrinterName() override { return inner_->defaultPrinterName(); }
    std::unique_ptr<platform::RawPrinter> openPrinter(const std::string& name) override {
        return std::make_unique<NarratingRaw>(inner_->openPrinter(name));
    }
    std::string printDocument(const std::string& name, const platform::PrintDocument& document) override {
        std::string where = inner_->printDocument(name, document);
        std::cout << "printed to " << where << '\n';
        return where;
    }

private:
    struct NarratingRaw final : platform::RawPrinter {
        explicit NarratingRaw(std::unique_ptr<platform::RawPrinter> p) : inner(std::move(p)) {}
        void startDocument(std::string_view name) override { inner->startDocument(name); }
        void write(std::string_view bytes) override { inner->write(bytes); }
        std::string endDocument() override {
            std::string where = inner->endDocument();
            std::cout << "sent to " << where << '\n';
            return where;
        }
        std::unique_ptr<platform::RawPrinter> inner;
    };
    std::shared_ptr<platform::Spooler> inner_;
};

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The printer a --to names becomes the default for this run.
void useNamedPrinter(const std::string& name) {
    if (!name.empty()) ::setenv("ZAN_POS_PRINTER", name.c_str(), 1);
}

int printCommand(const std::string& to, const std::string& what, const std::vector<std::string>& files) {
    useNamedPrinter(to);
    ObjectPtr printer = createObject("ZAN_POS.clsReceiptPrinter");
    printer->invoke("IfInitPrinter");
    bool ok = false;
    if (what == "test") {
        ok = printer->invoke("mtdTestPrinter").toBool();
    } else {
        std::vector<Variant> sections;
        for (const std::string& file : files) sections.emplace_back(readWholeFile(file));
        ok = printer->invoke("mtdPrintReceipt", sections).toBool();
    }
    if (!ok) {
        const std::string why = printer->getProperty("PrintErrDesc").toText();
        std::cerr << "zanpos print: the receipt was not printed" << (why.empty() ? "" : ": " + why) << '\n';
        return 1;
    }
    return 0;
}

int drawerCommand(const std::string& to, const std::string& codes) {
    useNamedPrinter(to);
    ObjectPtr drawer = createObject("ZAN_POS.clsCashDrawer");
    if (!codes.empty()) {
        drawer->invoke("openTillDrawerUsb",
                       {Variant(platform::services().spooler->defaultPrinterName()), Variant(codes)});
        return 0;
    }
    // The codes of setting.ini when it has them, else the usual kick.
    const bool fromSettings = !readSetting("CASH_DRAWER_SETTINGS", "B1").empty();
    std::vector<Variant> call{Variant(""), Variant(fromSettings)};
    for (const char* code : kStandardKick) call.emplace_back(code);
    drawer->invoke("mtdOpenCashDrawer", call);
    return 0;
}

template <class Body>
int narrated(const char* name, Body body) {
    platform::Services narrating;
    narrating.spooler = std::make_shared<NarratingSpooler>(platform::services().spooler);
    platform::ScopedServices narrate(std::move(narrating));
    try {
        return body();
    } catch (const AutomationError& e) {
        std::cerr << "zanpos " << name << ": error " << e.number() << ": " << e.description() << '\n';
    } catch (const std::exception& e) {
        std::cerr << "zanpos " << name << ": " << e.what() << '\n';
    }
    return 1;
}

constexpr const char* kPrinterHelp =
    "printer name: a CUPS queue, socket://host:port, a /dev/ path or a folder (default: the default printer)";

class PrintCommand final : public Command {
public:
    PrintCommand() : Command("print", "prints the test receipt or a receipt from JSON section files") {
        addUsage("zanpos print test [--to NAME]");
        addUsage("zanpos print receipt HEADER.json [RECEIPT.json CHARGE.json UNIT.json PAYMENT.json] [--to NAME]");
        app_.add_option("WHAT", what_, "test: the test receipt; receipt: a receipt from its section files")
            ->required()
            ->check(CLI::IsMember({"test", "receipt"}));
        app_.add_option("FILES", files_, "the receipt's JSON sections: header, then receipt, charge, unit, payment");
        app_.add_option("--to", to_, kPrinterHelp);
    }

    int run() override {
        if (what_ == "test" && !files_.empty()) return usage("print test takes no files");
        if (what_ == "receipt" && (files_.empty() || files_.size() > 5))
            return usage("print receipt takes HEADER.json and at most four more section files");
        return narrated("print", [&] { return printCommand(to_, what_, files_); });
    }

private:
    int usage(const char* what) {
        std::cerr << "zanpos print: " << what << " (see: zanpos print --help)\n";
        return kUsageExit;
    }

    std::string what_, to_;
    std::vector<std::string> files_;
};

class DrawerCommand final : public Command {
public:
    DrawerCommand() : Command("drawer", "opens the cash drawer wired to the receipt printer") {
        addUsage("zanpos drawer [--to NAME] [--codes LIST]");
        app_.add_option("--to", to_, kPrinterHelp);
        app_.add_option("--codes", codes_,
                        "the kick codes as decimal bytes separated by commas (default: [CASH_DRAWER_SETTINGS] "
                        "B1-B5 of setting.ini, else 27,112,0,25,250)");
    }

    int run() override {
        return narrated("drawer", [&] { return drawerCommand(to_, codes_); });
    }

private:
    std::string to_, codes_;
};

}  // namespace

std::unique_ptr<Command> makePrintCommand() { return std::make_unique<PrintCommand>(); }
std::unique_ptr<Command> makeDrawerCommand() { return std::make_unique<DrawerCommand>(); }

}  // namespace zan_pos::cli
