#pragma once

// Secrets typed or piped into zanpos: never taken from the command line.

#include <string>

#include "platform/crypto/password_cipher.h"

namespace zan_pos::cli {

// A secret that is wiped when it goes out of scope.
struct Secret {
    std::string text;
    ~Secret() { platform::wipeSecret(text); }
};

// One secret: the first line of standard input, or typed at a prompt with
// echo off when standard input is a terminal (twice when `confirm`). Throws
// std::runtime_error when none is given or the two entries differ.
void readSecret(const std::string& what, bool confirm, Secret& out);

}  // namespace zan_pos::cli
