// The HEIF decoder on arbitrary bytes (see PictureCodecFuzz.h).
static constexpr char kFuzzedFormat[] = "heif";

#include "PictureCodecFuzz.h"
