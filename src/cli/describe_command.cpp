// `zanpos describe [PROGID]`: what a host can call, from the registry itself.

#include <iostream>
#include <string>

#include "cli/commands.h"
#include "frame/registry.h"
#include "host/describe.h"

namespace zan_pos::cli {

namespace {

class DescribeCommand final : public Command {
public:
    DescribeCommand()
        : Command("describe", "lists the classes: members, parameters with types and defaults, results, events") {
        addUsage("zanpos describe [--json] [PROGID]");
        app_.add_option("PROGID", progId_, "one class (e.g. ZAN_POS.clsOctopus); every class when left out");
        app_.add_flag("--json", json_, "the JSON the web bridge answers at /api/classes");
    }

    // A failed lookup is reported before --json is looked at, so both modes fail the same way.
    int run() override {
        const ClassInfo* info = nullptr;
        if (!progId_.empty()) {
            info = Registry::instance().find(progId_);
            // An unknown ProgID exits with 1, not kUsageExit. The closest-name hint is added only
            // when didYouMean returns one.
            if (!info) {
                const std::string hint = host::didYouMean(progId_, host::progIds());
                std::cerr << "zanpos describe: no class " << progId_ << (hint.empty() ? "" : "; " + hint) << '\n';
                return 1;
            }
        }
        // Without a PROGID, info stays null and that null goes straight to classesJson.
        if (json_) {
            std::cout << host::classesJson(info) << '\n';
            return 0;
        }
        if (info) {
            std::cout << host::describeText(*info);
            return 0;
        }
        // A blank line follows each class's text to separate the classes.
        for (const ClassInfo* c : Registry::instance().classes()) std::cout << host::describeText(*c) << '\n';
        return 0;
    }

private:
    std::string progId_;
    bool json_ = false;
};

}  // namespace

std::unique_ptr<Command> makeDescribeCommand() { return std::make_unique<DescribeCommand>(); }

}  // namespace zan_pos::cli
