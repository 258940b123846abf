#pragma once

#include "common.h"
#include "image_builder.h"
#include "image_plan.h"

namespace veskar::mkimage {

// The blocks of partition /c/ for the plan: every folder entry and file in
// a random order of chunks and blocks, with older copies and erased or empty
// blocks as `noise` asks. Draws only from `rng`.
Bytes WritePartitionC(const ImagePlan& image, const Noise& noise, Rng rng, ImageStats& stats);

}  // namespace veskar::mkimage
