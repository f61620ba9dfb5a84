#include "platform/graphics/Jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Dib.h"

namespace {

[[noreturn]] void Bad(const std::string& why) {
  throw EInvalidGraphic(AnsiString(GraphicMessages::InvalidJpeg) + ": " + Utf8ToAnsi(why));
}

// libjpeg reports fatal errors through error_exit, which must not return:
// jump back to the decoder, which turns the message into an exception once
// the library's state is released.
struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool truncated;
};

void OnError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  longjmp(err->jump, 1);
}

// Warnings stay quiet, except the one for data that end too early: the
// library would fill the missing rows with grey, but a cut-off picture is a
// damaged one.
void OnMessage(j_common_ptr cinfo, int level) {
  if (level == -1 && cinfo->err->msg_code == JWRN_JPEG_EOF) reinterpret_cast<ErrorManager*>(cinfo->err)->truncated = true;
}

// Most pixels a byte of JPEG data can describe: every 8 x 8 block of a scan
// costs at least a bit (64 pixels), and a progressive grey picture gets
// closest to that; twice that allows for what a header does not show.
constexpr int64_t kJpegPixelsPerByte = 1024;

// Length of the JPEG stream at the start of data: up to and including its
// end-of-image marker, or all of data when no marker ends it.
size_t JpegLength(const uint8_t* p, size_t n) {
  if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return 0;
  size_t i = 2;
  while (i + 4 <= n) {
    if (p[i] != 0xFF) return n;
    uint8_t m = p[i + 1];
    if (m == 0xFF) { ++i; continue; }
    if (m == 0xD9) return i + 2;
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) { i += 2; continue; }
    size_t len = size_t(p[i + 2]) << 8 | p[i + 3];
    if (len < 2) return n;
    i += 2 + len;
    if (m == 0xDA) {
      // Entropy-coded data: runs until a marker other than a stuffed zero
      // or a restart marker.
      while (i + 1 < n) {
        if (p[i] == 0xFF && p[i + 1] != 0 && !(p[i + 1] >= 0xD0 && p[i + 1] <= 0xD7) && p[i + 1] != 0xFF) break;
        ++i;
      }
    }
  }
  return n;
}

}  // namespace

QImage DecodeJpeg(const uint8_t* data, size_t size, bool* grayscale) {
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) Bad("intestazione mancante");
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  err.pub.emit_message = OnMessage;
  err.message[0] = 0;
  err.truncated = false;
  QImage img;  // declared before setjmp: nothing with a destructor is made after it
  std::vector<uint8_t> row;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    Bad(err.message);
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  if (!ImageSizeIsSane(cinfo.image_width, cinfo.image_height, size, kJpegPixelsPerByte)) {
    jpeg_destroy_decompress(&cinfo);
    Bad("dimensioni non valide o sproporzionate ai dati");
  }
  bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  if (grayscale) *grayscale = cinfo.jpeg_color_space == JCS_GRAYSCALE;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
  jpeg_start_decompress(&cinfo);
  img = QImage(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB32);
  if (img.isNull()) {
    jpeg_destroy_decompress(&cinfo);
    throw EInvalidGraphic(GraphicMessages::ImageTooLarge);
  }
  if (cmyk) row.resize(size_t(cinfo.output_width) * 4);
  while (cinfo.output_scanline < cinfo.output_height) {
    int y = int(cinfo.output_scanline);
    if (cmyk) {
      JSAMPROW r = row.data();
      jpeg_read_scanlines(&cinfo, &r, 1);
      QRgb* d = reinterpret_cast<QRgb*>(img.scanLine(y));
      // Adobe writes CMYK inverted; that is what decoders meet in practice.
      for (JDIMENSION x = 0; x < cinfo.output_width; ++x) {
        int c = row[4 * x], m = row[4 * x + 1], ye = row[4 * x + 2], k = row[4 * x + 3];
        d[x] = qRgb(c * k / 255, m * k / 255, ye * k / 255);
      }
    } else {
      JSAMPROW r = img.scanLine(y);
      jpeg_read_scanlines(&cinfo, &r, 1);
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  if (err.truncated) Bad("dati troncati");
  return img;
}

std::string EncodeJpeg(const QImage& source, int quality) {
  QImage img = source.convertToFormat(QImage::Format_RGB32);
  if (img.isNull() || img.width() == 0 || img.height() == 0) return {};
  jpeg_compress_struct cinfo;
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  err.pub.emit_message = OnMessage;
  err.truncated = false;
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    free(out);
    Bad(err.message);
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &out, &outSize);
  cinfo.image_width = JDIMENSION(img.width());
  cinfo.image_height = JDIMENSION(img.height());
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, std::clamp(quality, 1, 100), TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW r = const_cast<JSAMPROW>(img.constScanLine(int(cinfo.next_scanline)));
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::string bytes(reinterpret_cast<const char*>(out), outSize);
  jpeg_destroy_compress(&cinfo);
  free(out);
  return bytes;
}

void TJPEGImage::LoadFromStream(TStream& stream) {
  int64_t start = stream.Position();
  int64_t remaining = stream.Size() - start;
  if (remaining <= 0) {
    image_ = QImage();
    bytes_.clear();
    return;
  }
  std::string all(size_t(remaining), '\0');
  if (stream.Read(all.data(), remaining) != remaining) Bad("file troncato");
  const uint8_t* p = reinterpret_cast<const uint8_t*>(all.data());
  size_t len = JpegLength(p, all.size());
  if (len == 0) Bad("intestazione mancante");
  bool gray = false;
  QImage img = DecodeJpeg(p, len, &gray);
  all.resize(len);
  stream.SetPosition(start + int64_t(len));
  image_ = std::move(img);
  bytes_ = std::move(all);
  grayscale_ = gray;
}

void TJPEGImage::SaveToStream(TStream& stream) const {
  if (!bytes_.empty()) stream.WriteBuffer(bytes_.data(), int64_t(bytes_.size()));
}

void TJPEGImage::Assign(const TBitmap& bitmap, int quality) {
  if (bitmap.Empty()) {
    image_ = QImage();
    bytes_.clear();
    return;
  }
  std::string bytes = EncodeJpeg(bitmap.Image(), quality);
  QImage img = DecodeJpeg(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  image_ = std::move(img);
  bytes_ = std::move(bytes);
  grayscale_ = false;
}

void TJPEGImage::Draw(TCanvas& canvas, const TRect& rect) const {
  if (Empty()) return;
  TDeviceContext* dc = canvas.Handle();
  if (!dc) throw Exception(CanvasMessages::NoDevice);
  dc->StretchImage(rect, TRect(0, 0, image_.width(), image_.height()), image_, canvas.CopyMode());
}
