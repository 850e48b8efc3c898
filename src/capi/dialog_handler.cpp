// The operator's boxes answered by the host's C handler.

#include <zan_pos/zan_pos.hpp>

#include <algorithm>
#include <memory>

#include "capi/c_object.h"
#include "host/box_json.h"

namespace {

using namespace zan_pos;

class HandlerDialogs final : public platform::Dialogs {
public:
    HandlerDialogs(zan_pos_dialog_handler handler, void* context) : handler_(handler), context_(context) {}

    int show(const platform::MessageBox& box) override {
        const std::string json = "{" + host::boxJsonMembers(box) + "}";
        const int answer = handler_(context_, json.c_str());
        // An answer the box does not offer would send the caller down a path
        // the operator never chose: take the cautious one instead.
        const std::vector<int> offered = platform::answersOf(box.buttons);
        if (std::find(offered.begin(), offered.end(), answer) == offered.end())
            return platform::cautiousAnswer(box.buttons);
        return answer;
    }

private:
    zan_pos_dialog_handler handler_;
    void* context_;
};

}  // namespace

extern "C" {

void zan_pos_set_dialog_handler(zan_pos_dialog_handler handler, void* context) {
    try {
        installDialogProvider(handler ? std::make_shared<HandlerDialogs>(handler, context) : nullptr);
    } catch (...) {
        // Out of memory: the boxes stay with the provider they had.
    }
}

}  // extern "C"
