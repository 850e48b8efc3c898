#pragma once

#include <string>

#include "platform/print/document_renderer.h"

namespace zan_pos::platform {

// The byte stream a thermal receipt printer prints the image from: reset,
// the image as raster bit-image bands, then feed to the cutter and cut.
std::string escposRasterJob(const Raster& raster);

}  // namespace zan_pos::platform
