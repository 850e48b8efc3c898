#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "frame/automation_error.h"
#include "frame/registry.h"
#include "json/cls_json.h"
#include "json/simd_path.h"

namespace zan_pos::testing_json {

// A clsJSON loaded from `text` through the automation interface, as the
// receipt printer and the host create and load it.
inline std::shared_ptr<clsJSON> loadJson(const std::string& text) {
    auto object = std::dynamic_pointer_cast<clsJSON>(createObject("ZAN_POS.clsJSON"));
    EXPECT_TRUE(object);
    std::vector<Variant> args{Variant(text), Variant(), Variant(), Variant()};
    EXPECT_EQ(object->invoke("mtdStringToJSON", args), Variant(true));
    EXPECT_EQ(args[1], Variant("")) << text;
    return object;
}

// The source of the failure `call` raises; "" (and a test failure) if it
// does not fail.
template <class Call>
AutomationError failureOf(Call&& call) {
    try {
        call();
    } catch (const AutomationError& e) {
        return e;
    }
    ADD_FAILURE() << "no failure raised";
    return AutomationError(0, "", "");
}

// Runs `body` once on every scanning path this processor has, the portable
// one included, so that each path is held to the same expectations.
template <class Body>
void onEverySimdPath(Body&& body) {
    for (const json::SimdPath path : json::availableSimdPaths()) {
        SCOPED_TRACE(std::string("scanning path ") + std::string(json::simdPathName(path)));
        const json::ScopedSimdPath scoped(path);
        body();
    }
}

}  // namespace zan_pos::testing_json
