// `zanpos call`: one object, a sequence of late-bound calls on it.

#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "host/call_by_name.h"
#include "host/json_output.h"
#include "frame/automation_error.h"
#include "frame/registry.h"

namespace zan_pos::cli {

namespace {

struct CallSpec {
    std::string member;
    std::vector<std::string> args;
};

constexpr std::string_view kUsage =
    "usage: zanpos call [--json] PROGID MEMBER [ARG...] [-- MEMBER [ARG...]]...";

// Splits "MEMBER ARG... -- MEMBER ARG..." at each "--".
std::vector<CallSpec> splitCalls(const std::vector<std::string>& words, std::size_t from) {
    std::vector<CallSpec> calls;
    CallSpec current;
    bool haveMember = false;
    for (std::size_t i = from; i < words.size(); ++i) {
        if (words[i] == "--") {
            if (haveMember) calls.push_back(std::move(current));
            current = CallSpec{};
            haveMember = false;
        } else if (!haveMember) {
            current.member = words[i];
            haveMember = true;
        } else {
            current.args.push_back(words[i]);
        }
    }
    if (haveMember) calls.push_back(std::move(current));
    return calls;
}

// The words of one call as text arguments, then the call by name.
Variant perform(Object& object, const CallSpec& call, std::vector<Variant>& args) {
    args.assign(call.args.begin(), call.args.end());
    return host::callByName(object, call.member, args);
}

}  // namespace

int runCall(const std::vector<std::string>& words) {
    bool json = false;
    std::size_t i = 0;
    while (i < words.size() && words[i] == "--json") {
        json = true;
        ++i;
    }
    if (i + 1 >= words.size()) {
        std::cerr << kUsage << '\n';
        return 2;
    }
    const std::string progId = words[i];
    const std::vector<CallSpec> calls = splitCalls(words, i + 1);
    if (calls.empty()) {
        std::cerr << kUsage << '\n';
        return 2;
    }

    const CallSpec* current = nullptr;
    std::vector<bool> secret;
    try {
        ObjectPtr object = createObject(progId);
        for (const CallSpec& call : calls) {
            current = &call;
            secret = host::secretArguments(host::targetOf(*object, call.member, call.args.size()), call.args.size());
            std::vector<Variant> args;
            const Variant result = perform(*object, call, args);
            if (json) std::cout << host::jsonCallLine(result, args, secret) << '\n';
            else std::cout << host::displayText(result) << '\n';
            std::cout.flush();
        }
    } catch (const AutomationError& e) {
        std::cout.flush();
        const std::string text = "error " + std::to_string(e.number()) + ": " + e.description() +
                                 " (source: " + e.source() + ")";
        std::cerr << (current ? host::withoutSecrets(text, current->args, secret) : text) << '\n';
        return 1;
    } catch (const std::exception& e) {
        std::cout.flush();
        const std::string text = std::string("error: ") + e.what();
        std::cerr << (current ? host::withoutSecrets(text, current->args, secret) : text) << '\n';
        return 1;
    }
    return 0;
}

}  // namespace zan_pos::cli
