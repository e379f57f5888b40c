// The JPEG XL decoder on arbitrary bytes (see PictureCodecFuzz.h).
static constexpr char kFuzzedFormat[] = "jxl";

#include "PictureCodecFuzz.h"
