#include "GifWriter.h"

#include <cstdint>
#include <vector>

namespace vistrel {

namespace {

constexpr int kMinCodeSize = 8; // pixels are 8-bit palette indexes
constexpr int kClearCode = 1 << kMinCodeSize;
constexpr int kEndCode = kClearCode + 1;
constexpr int kMaxCodes = 4096; // codes are at most 12 bits wide

void appendWord(QByteArray& out, int value)
{
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>((value >> 8) & 0xFF));
}

// Codes go into the stream least significant bit first.
class BitWriter
{
public:
    void put(int code, int size)
    {
        m_bits |= static_cast<std::uint32_t>(code) << m_count;
        m_count += size;
        while (m_count >= 8) {
            m_bytes.append(static_cast<char>(m_bits & 0xFF));
            m_bits >>= 8;
            m_count -= 8;
        }
    }
    QByteArray finish()
    {
        if (m_count > 0) {
            m_bytes.append(static_cast<char>(m_bits & 0xFF));
        }
        m_bits = 0;
        m_count = 0;
        return m_bytes;
    }

private:
    QByteArray m_bytes;
    std::uint32_t m_bits = 0;
    int m_count = 0;
};

// The string table maps (prefix code, next index) to a code. Each entry carries the number of the
// table generation that wrote it, so a clear code empties the table without touching every entry.
class StringTable
{
public:
    StringTable() : m_entries(static_cast<std::size_t>(kMaxCodes) * 256, 0) {}
    void clear() { ++m_generation; }
    int find(int prefix, int index) const
    {
        const std::uint32_t entry = m_entries[slot(prefix, index)];
        return (entry >> 12) == m_generation ? static_cast<int>(entry & 0xFFF) : -1;
    }
    void add(int prefix, int index, int code)
    {
        m_entries[slot(prefix, index)] = (m_generation << 12) | static_cast<std::uint32_t>(code);
    }

private:
    static std::size_t slot(int prefix, int index) { return static_cast<std::size_t>(prefix) * 256 + index; }
    std::vector<std::uint32_t> m_entries;
    std::uint32_t m_generation = 1;
};

QByteArray compress(const QImage& indexed)
{
    BitWriter out;
    StringTable table;
    int codeSize = kMinCodeSize + 1;
    int nextCode = kEndCode + 1;
    out.put(kClearCode, codeSize);

    int prefix = -1;
    for (int y = 0; y < indexed.height(); ++y) {
        const uchar* line = indexed.constScanLine(y);
        for (int x = 0; x < indexed.width(); ++x) {
            const int index = line[x];
            if (prefix < 0) {
                prefix = index;
                continue;
            }
            const int known = table.find(prefix, index);
            if (known >= 0) {
                prefix = known;
                continue;
            }
            out.put(prefix, codeSize);
            // The decoder builds its table one code behind us, so the width grows right after the
            // code that needs the wider width has been added, before it can first be sent.
            table.add(prefix, index, nextCode);
            if (nextCode == (1 << codeSize) && codeSize < 12) {
                ++codeSize;
            }
            if (++nextCode == kMaxCodes) {
                out.put(kClearCode, codeSize);
                table.clear();
                codeSize = kMinCodeSize + 1;
                nextCode = kEndCode + 1;
            }
            prefix = index;
        }
    }
    out.put(prefix, codeSize);
    out.put(kEndCode, codeSize);
    return out.finish();
}

} // namespace

QByteArray encodeGif(const QImage& image)
{
    if (image.isNull() || image.width() > 0xFFFF || image.height() > 0xFFFF) {
        return {};
    }
    QImage indexed = image.format() == QImage::Format_Indexed8
                         ? image
                         : image.convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither | Qt::PreferDither);
    QList<QRgb> colours = indexed.colorTable();
    if (colours.size() > 256) {
        return {};
    }
    colours.resize(256, qRgb(0, 0, 0));

    QByteArray gif("GIF89a");
    appendWord(gif, indexed.width());
    appendWord(gif, indexed.height());
    gif.append(static_cast<char>(0xF7)); // a global colour table of 256 entries, 8 bits per primary
    gif.append('\0');                    // background colour index
    gif.append('\0');                    // square pixels
    for (const QRgb colour : colours) {
        gif.append(static_cast<char>(qRed(colour)));
        gif.append(static_cast<char>(qGreen(colour)));
        gif.append(static_cast<char>(qBlue(colour)));
    }

    gif.append(',');
    appendWord(gif, 0);
    appendWord(gif, 0);
    appendWord(gif, indexed.width());
    appendWord(gif, indexed.height());
    gif.append('\0'); // no local colour table, not interlaced

    gif.append(static_cast<char>(kMinCodeSize));
    const QByteArray data = compress(indexed);
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const qsizetype length = std::min<qsizetype>(255, data.size() - at);
        gif.append(static_cast<char>(length));
        gif.append(data.mid(at, length));
    }
    gif.append('\0');
    gif.append(';');
    return gif;
}

} // namespace vistrel
