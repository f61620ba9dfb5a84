// Placeable Windows metafiles: recognised by their key, checked record by
// record, and converted to enhanced-metafile records, so one player draws
// both kinds. The common drawing, object, mapping, clipping, text and DIB
// records are converted; the rest are left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr uint32_t kPlaceableWmfKey = 0x9AC6CDD7;

// Length of a placeable Windows metafile from its first headLen bytes: 0
// when they are not one; EInvalidGraphic when they are cut short or claim
// more than the available bytes.
size_t WmfClaimedSize(const uint8_t* head, size_t headLen, size_t available);

// Converts a whole placeable Windows metafile into enhanced-metafile bytes
// whose frame is the placeable bounding box. Raises EInvalidGraphic on
// damaged data.
std::string ConvertPlaceableWmf(const uint8_t* data, size_t size);

// Pixel size (96 per inch) of a placeable Windows metafile's bounding box.
void WmfPixelSize(const uint8_t* data, int& width, int& height);
// Rewrites the bounding box for a new pixel size (keeping its origin) and
// the header's checksum.
void WmfSetPixelSize(std::string& wmf, int width, int height);
