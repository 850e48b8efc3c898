// `zanpos call`: one object, a sequence of late-bound calls on it.

#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/json_output.h"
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

// Each text argument becomes the declared type of its parameter.
std::vector<Variant> convertArguments(const MemberInfo* member, const std::vector<std::string>& texts) {
    std::vector<Variant> args;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        Variant v(texts[i]);
        if (member && i < member->params.size()) v = v.convertTo(member->params[i].type);
        args.push_back(std::move(v));
    }
    return args;
}

// The member a call reaches: a property write when the class has no method
// of that name and one argument is given.
const MemberInfo* targetOf(const Object& object, const CallSpec& call) {
    const ClassInfo& info = object.classInfo();
    const MemberInfo* method = info.findMember(call.member, MemberKind::Method);
    const MemberInfo* put = info.findMember(call.member, MemberKind::PropertyPut);
    if (!method && put && call.args.size() == 1) return put;
    return info.resolve(call.member, call.args.size());
}

Variant perform(Object& object, const CallSpec& call, const MemberInfo* target, std::vector<Variant>& args) {
    args = convertArguments(target, call.args);
    if (target && target->kind == MemberKind::PropertyPut) {
        object.setProperty(call.member, args[0]);
        return Variant();
    }
    return object.invoke(call.member, args);
}

// Which arguments of the call carry a secret, by their parameters' names.
std::vector<bool> secretArguments(const MemberInfo* target, std::size_t count) {
    std::vector<bool> secret(count, false);
    for (std::size_t i = 0; target && i < count && i < target->params.size(); ++i)
        secret[i] = target->params[i].secret;
    return secret;
}

// An error text with every secret argument of the call replaced by "***".
std::string withoutSecrets(std::string text, const CallSpec& call, const std::vector<bool>& secret) {
    for (std::size_t i = 0; i < call.args.size() && i < secret.size(); ++i) {
        if (!secret[i] || call.args[i].empty()) continue;
        for (auto at = text.find(call.args[i]); at != std::string::npos; at = text.find(call.args[i], at + 3))
            text.replace(at, call.args[i].size(), kMaskedArgument);
    }
    return text;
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
            const MemberInfo* target = targetOf(*object, call);
            secret = secretArguments(target, call.args.size());
            std::vector<Variant> args;
            const Variant result = perform(*object, call, target, args);
            if (json) std::cout << jsonCallLine(result, args, secret) << '\n';
            else std::cout << displayText(result) << '\n';
            std::cout.flush();
        }
    } catch (const AutomationError& e) {
        std::cout.flush();
        const std::string text = "error " + std::to_string(e.number()) + ": " + e.description() +
                                 " (source: " + e.source() + ")";
        std::cerr << (current ? withoutSecrets(text, *current, secret) : text) << '\n';
        return 1;
    } catch (const std::exception& e) {
        std::cout.flush();
        const std::string text = std::string("error: ") + e.what();
        std::cerr << (current ? withoutSecrets(text, *current, secret) : text) << '\n';
        return 1;
    }
    return 0;
}

}  // namespace zan_pos::cli
