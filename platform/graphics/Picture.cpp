/*
 * Maps file extensions to factories that make empty graphics, and holds one graphic in a TPicture.
 * A mutex guards the extension table for registration and lookup, which begins with bitmap, icon
 * and JPEG entries. TPicture owns its graphic alone: copying and assignment clone it, and
 * LoadFromFile picks the class by extension, loads into a new object and replaces the held graphic
 * only once loading succeeds.
 */
#include "platform/graphics/Picture.h"

#include <map>
#include <mutex>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Icon.h"
#include "platform/graphics/Jpeg.h"

namespace {

// Built on first use; the table is then changed only under RegistryMutex.
std::map<std::string, TGraphicFactory>& Registry() {
  static std::map<std::string, TGraphicFactory> formats = {
      {"bmp", [] { return std::unique_ptr<TGraphic>(std::make_unique<TBitmap>()); }},
      {"dib", [] { return std::unique_ptr<TGraphic>(std::make_unique<TBitmap>()); }},
      {"ico", [] { return std::unique_ptr<TGraphic>(std::make_unique<TIcon>()); }},
      {"jpg", [] { return std::unique_ptr<TGraphic>(std::make_unique<TJPEGImage>()); }},
      {"jpeg", [] { return std::unique_ptr<TGraphic>(std::make_unique<TJPEGImage>()); }},
      {"jpe", [] { return std::unique_ptr<TGraphic>(std::make_unique<TJPEGImage>()); }},
  };
  return formats;
}

std::mutex& RegistryMutex() {
  static std::mutex m;
  return m;
}

std::string NormaliseExtension(std::string_view ext) {
  // Leading dot optional and case ignored: ".JPG" and "jpg" find the same entry.
  if (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
  return LowerCase(ext);
}

}  // namespace

void RegisterGraphicFormat(const char* extension, TGraphicFactory factory) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  // Registering an extension again replaces its earlier factory.
  Registry()[NormaliseExtension(extension)] = factory;
}

std::unique_ptr<TGraphic> CreateGraphicForExtension(std::string_view extension) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  auto it = Registry().find(NormaliseExtension(extension));
  // An extension registered with an empty factory counts as unknown.
  if (it == Registry().end() || !it->second) return nullptr;
  // The factory runs while the mutex is held, so it must not register or look up formats itself,
  // as std::mutex is not recursive.
  return it->second();
}

TPicture::TPicture() = default;
TPicture::~TPicture() = default;
// Each copy gets its own clone, so changing one picture's graphic never affects another.
TPicture::TPicture(const TPicture& other) : graphic_(other.graphic_ ? other.graphic_->Clone() : nullptr) {}
TPicture& TPicture::operator=(const TPicture& other) {
  if (this != &other) Assign(other);
  return *this;
}

TBitmap& TPicture::Bitmap() {
  // Any held graphic that is not a bitmap is destroyed and replaced by an empty bitmap.
  auto* b = dynamic_cast<TBitmap*>(graphic_.get());
  if (!b) {
    auto nb = std::make_unique<TBitmap>();
    b = nb.get();
    graphic_ = std::move(nb);
  }
  return *b;
}

void TPicture::LoadFromFile(const AnsiString& fileName) {
  AnsiString ext = ExtractFileExt(fileName);
  std::unique_ptr<TGraphic> g = CreateGraphicForExtension(ext);
  // An unknown extension raises before the held graphic is touched.
  if (!g) throw EInvalidGraphic(FormatMessage(GraphicMessages::UnknownExtension, ext));
  g->LoadFromFile(fileName);
  // Swapped in only after LoadFromFile returns, so a load that raises leaves the old graphic in
  // place.
  graphic_ = std::move(g);
}

void TPicture::SaveToFile(const AnsiString& fileName) const {
  // With no graphic held, nothing is written and no file is created.
  if (graphic_) graphic_->SaveToFile(fileName);
}
