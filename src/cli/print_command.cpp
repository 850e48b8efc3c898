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
#include "frame/mdl_central.h"
#include "platform/services.h"

// Fontconfig keeps its configuration and font patterns for the life of the
// process once a receipt has been laid out; the leak checker is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace zan_pos::cli {

namespace {

constexpr const char* kPrintUsage =
    "usage: zanpos print test [--to NAME]\n"
    "       zanpos print receipt HEADER.json [RECEIPT.json CHARGE.json UNIT.json PAYMENT.json] [--to NAME]\n";
constexpr const char* kDrawerUsage = "usage: zanpos drawer [--to NAME] [--codes LIST]\n";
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

// Takes "--OPTION VALUE" out of args; empty when absent.
std::string takeOption(std::vector<std::string>& args, const std::string& option) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != option) continue;
        if (i + 1 >= args.size()) throw std::invalid_argument(option + " needs a value");
        std::string value = args[i + 1];
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        return value;
    }
    return {};
}

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The printer a --to names becomes the default for this run.
void useNamedPrinter(const std::string& name) {
    if (!name.empty()) ::setenv("ZAN_POS_PRINTER", name.c_str(), 1);
}

int printCommand(std::vector<std::string> args) {
    useNamedPrinter(takeOption(args, "--to"));
    if (args.empty() || (args[0] == "test" && args.size() != 1) ||
        (args[0] == "receipt" && (args.size() < 2 || args.size() > 6)) || (args[0] != "test" && args[0] != "receipt")) {
        std::cerr << kPrintUsage;
        return 2;
    }
    ObjectPtr printer = createObject("ZAN_POS.clsReceiptPrinter");
    printer->invoke("IfInitPrinter");
    bool ok = false;
    if (args[0] == "test") {
        ok = printer->invoke("mtdTestPrinter").toBool();
    } else {
        std::vector<Variant> sections;
        for (std::size_t i = 1; i < args.size(); ++i) sections.emplace_back(readWholeFile(args[i]));
        ok = printer->invoke("mtdPrintReceipt", sections).toBool();
    }
    if (!ok) {
        const std::string why = printer->getProperty("PrintErrDesc").toText();
        std::cerr << "zanpos print: the receipt was not printed" << (why.empty() ? "" : ": " + why) << '\n';
        return 1;
    }
    return 0;
}

int drawerCommand(std::vector<std::string> args) {
    const std::string to = takeOption(args, "--to");
    const std::string codes = takeOption(args, "--codes");
    if (!args.empty()) {
        std::cerr << kDrawerUsage;
        return 2;
    }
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

template <class Command>
int run(Command command, const std::vector<std::string>& args, const char* name) {
    platform::Services narrating;
    narrating.spooler = std::make_shared<NarratingSpooler>(platform::services().spooler);
    platform::ScopedServices narrate(std::move(narrating));
    try {
        return command(args);
    } catch (const AutomationError& e) {
        std::cerr << "zanpos " << name << ": error " << e.number() << ": " << e.description() << '\n';
    } catch (const std::exception& e) {
        std::cerr << "zanpos " << name << ": " << e.what() << '\n';
    }
    return 1;
}

}  // namespace

int runPrint(const std::vector<std::string>& args) { return run(printCommand, args, "print"); }
int runDrawer(const std::vector<std::string>& args) { return run(drawerCommand, args, "drawer"); }

}  // namespace zan_pos::cli
