// `zanpos call`: one object, a sequence of late-bound calls on it.

#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "frame/automation_error.h"
#include "frame/diagnostics.h"
#include "frame/registry.h"
#include "host/call_by_name.h"
#include "host/describe.h"
#include "host/json_output.h"

namespace zan_pos::cli {

namespace {

// One call: the member name and its arguments, still as command-line text.
struct CallSpec {
    std::string member;
    std::vector<std::string> args;
};

// Splits "MEMBER ARG... -- MEMBER ARG..." at each "--".
std::vector<CallSpec> splitCalls(const std::vector<std::string>& words, std::size_t from) {
    // For example, from 1 in "P A x -- B -- -- C y z" this gives A(x), B() and C(y z). A segment
    // with no member, such as one after a leading or doubled "--", is dropped, and "--" can never
    // itself be an argument.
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
    // The arguments go into the caller's vector, so after the call the caller can print the same
    // Variants the call was given; conversion to the member's types is left to callByName.
    args.assign(call.args.begin(), call.args.end());
    return host::callByName(object, call.member, args);
}

// A near name for a ProgID or member that does not exist.
std::string hintFor(const AutomationError& e, const std::string& progId, const CallSpec* call) {
    // Only these two errors get a hint. A member hint also needs a call in progress and a
    // registered ProgID; otherwise the hint is empty and nothing is appended.
    if (e.number() == err::kCannotCreateObject) return host::didYouMean(progId, host::progIds());
    if (e.number() == err::kMemberNotSupported && call)
        if (const ClassInfo* info = Registry::instance().find(progId))
            return host::didYouMean(call->member, host::memberNames(*info));
    return {};
}

class CallCommand final : public Command {
public:
    CallCommand() : Command("call", "creates one object and makes the calls on it in order") {
        addUsage("zanpos call [--json] PROGID MEMBER [ARG...] [-- MEMBER [ARG...]]...");
        app_.add_flag("--json", json_,
                      "print each call as {\"result\": R, \"args\": [...]} and an error as {\"error\": {...}}");
        // prefix_command leaves every word after the first positional unparsed in remaining(), so
        // member arguments that look like options reach the calls untouched.
        app_.prefix_command();
        app_.footer(
            "Each ARG is converted to the member's parameter type; a property is read with no ARG and "
            "written with one. Secret arguments (passwords, tokens) are never shown. `zanpos describe "
            "PROGID` lists the members.");
    }

    int run() override {
        const std::vector<std::string> words = app_.remaining();
        // At least PROGID and one more word are needed; "PROGID --" passes this test but yields no
        // calls and is caught just below.
        if (words.size() < 2) return usageError("PROGID and MEMBER are required");
        const std::string progId = words[0];
        const std::vector<CallSpec> calls = splitCalls(words, 1);
        if (calls.empty()) return usageError("MEMBER is required");

        // A failure a member traps is shown, not only returned as False.
        diagnostics::setObserver([](const diagnostics::TrappedFailure& f) {
            // While the calls run, each failure a member traps is written to standard error as a
            // warning. The observer is cleared on every return path, so it never outlives the
            // command.
            std::cerr << "zanpos call: warning: " << f.member << " failed: "
                      << (f.number ? "error " + std::to_string(*f.number) + ": " : std::string()) << f.description
                      << '\n';
        });
        // current is null while the object is created, so a creation failure is shown unfiltered
        // and its hint looks at the ProgID. During a call it points at that call, whose arguments
        // hide filters.
        const CallSpec* current = nullptr;
        std::vector<bool> secret;
        auto hide = [&](const std::string& text) {
            return current ? host::withoutSecrets(text, current->args, secret) : text;
        };
        try {
            ObjectPtr object = createObject(progId);
            for (const CallSpec& call : calls) {
                current = &call;
                // Which arguments are secret is decided per call, from the target member and the
                // argument count, before the call runs; both the result line and any error text
                // can then hide them.
                secret = host::secretArguments(host::targetOf(*object, call.member, call.args.size()),
                                               call.args.size());
                std::vector<Variant> args;
                const Variant result = perform(*object, call, args);
                if (json_) std::cout << host::jsonCallLine(result, args, secret) << '\n';
                else std::cout << host::displayText(result) << '\n';
                // Flushed after every call, so earlier results are already out if a later call
                // fails.
                std::cout.flush();
            }
        } catch (const AutomationError& e) {
            // A failure stops the remaining calls; the results already printed stand.
            const std::string hint = hintFor(e, progId, current);
            if (json_) {
                nlohmann::json error = {{"number", e.number()},
                                        {"description", hide(e.description())},
                                        {"source", e.source()}};
                if (!hint.empty()) error["hint"] = hint;
                // The replace handler substitutes invalid UTF-8 instead of throwing. In JSON mode,
                // errors go to standard output with the results.
                std::cout << nlohmann::json{{"error", error}}.dump(-1, ' ', false,
                                                                   nlohmann::json::error_handler_t::replace)
                          << std::endl;
            } else {
                // Standard output is flushed first, so when both streams share a terminal the
                // error appears after the results already printed.
                std::cout.flush();
                std::cerr << hide("error " + std::to_string(e.number()) + ": " + e.description() +
                                  " (source: " + e.source() + ")")
                          << (hint.empty() ? "" : "; " + hint) << '\n';
            }
            diagnostics::setObserver({});
            // Exit 1 for any failed call, which differs from kUsageExit for a malformed command
            // line.
            return 1;
        } catch (const std::exception& e) {
            if (json_) {
                std::cout << nlohmann::json{{"error", {{"description", hide(e.what())}}}}.dump(
                                 -1, ' ', false, nlohmann::json::error_handler_t::replace)
                          << std::endl;
            } else {
                std::cout.flush();
                std::cerr << hide(std::string("error: ") + e.what()) << '\n';
            }
            diagnostics::setObserver({});
            return 1;
        }
        diagnostics::setObserver({});
        return 0;
    }

private:
    int usageError(const std::string& what) {
        std::cerr << "zanpos call: " << what << " (see: zanpos call --help)\n";
        return kUsageExit;
    }

    bool json_ = false;
};

}  // namespace

std::unique_ptr<Command> makeCallCommand() { return std::make_unique<CallCommand>(); }

}  // namespace zan_pos::cli
