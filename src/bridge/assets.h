#pragma once

#include <string_view>

namespace zan_pos::bridge {

// The sample counter page and the JavaScript client, built into the program
// from www/ (see embed_assets.cmake).
struct Asset {
    std::string_view path;  // "/counter.js"
    std::string_view contentType;
    std::string_view content;
};

// nullptr when there is no such file.
const Asset* findAsset(std::string_view path);

}  // namespace zan_pos::bridge
