#pragma once

#include <QImage>
#include <QString>

#include <vector>

namespace vistrel {

// A picture that the project paints itself, with the file name and format it is saved under.
struct SamplePicture
{
    QString fileName;   // e.g. "Evening Hills.jpg"
    const char* format; // "JPG", "BMP" or "GIF"
    QImage image;
};

// A few pictures in the three formats the programs read, in shapes that call for each position:
// wide landscapes (stretch), a square emblem (centre), a small seamless tile (tile) and a tall one.
// The same pictures every time: the randomness is seeded.
std::vector<SamplePicture> paintSamplePictures();

} // namespace vistrel
