// The AVIF decoder on arbitrary bytes (see PictureCodecFuzz.h).
static constexpr char kFuzzedFormat[] = "avif";

#include "PictureCodecFuzz.h"
