// What every fuzz target shares: a headless Qt application made once, the
// Italian regional settings the tests use, message boxes that are answered
// and forgotten (a run makes millions of them), the engine started, and small
// helpers to read fuzzed bytes and draw pictures onto a small image.
#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TClientDataSet;
class TGraphic;
class TStream;

// Call from LLVMFuzzerInitialize.
void FuzzInit(int* argc, char*** argv);

// Reads fixed-size values from the front of the input, zeros once it is used up.
class FuzzBytes {
 public:
  FuzzBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint16_t U16() { return uint16_t(U8() | U8() << 8); }
  uint32_t U32() { return uint32_t(U16()) | uint32_t(U16()) << 16; }
  double F64();
  std::string_view Rest() const {
    return std::string_view(reinterpret_cast<const char*>(data_) + pos_, size_ - pos_);
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// A white image the pictures are drawn on: small, so a run is fast, yet
// big enough for clipping and scaling to matter.
QImage FuzzCanvasImage();

// Loads a picture of the graphic's class from the bytes; false when it
// refuses them (the refusal is the expected outcome for most inputs).
bool FuzzLoad(TGraphic& graphic, std::string_view bytes);
// Draws the picture onto a small image at its own size and stretched into a
// squeezed rectangle, then saves it again and loads the saved bytes back.
void FuzzDrawAndRoundTrip(TGraphic& graphic);

// The data the demo templates name, "Form1.ClientDataSet1" (Nome, Cognome,
// Prezzo) with three records, made once; positioned on its first record.
TClientDataSet* FuzzDemoData();
