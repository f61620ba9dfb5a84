// The base of every picture class: bitmaps, icons, JPEG images and
// metafiles. A picture knows its size in pixels, draws itself stretched into
// a rectangle of a canvas, and reads and writes its own file form from a
// stream (from the stream's current position; a reader takes only the bytes
// that belong to it when its format says how many there are).
#pragma once

#include <memory>

#include "platform/graphics/Geometry.h"
#include "platform/system/AnsiString.h"
#include "platform/system/Exceptions.h"
#include "platform/system/Streams.h"

class TCanvas;

class TGraphic {
 public:
  virtual ~TGraphic() = default;

  // Size in pixels (96 per inch for vector pictures).
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Resizes where the kind allows it (a bitmap keeps its top-left pixels);
  // the default does nothing.
  virtual void SetWidth(int w) {}
  virtual void SetHeight(int h) {}
  // True when there is nothing to draw.
  virtual bool Empty() const = 0;

  // Draws the picture stretched into rect on canvas.
  virtual void Draw(TCanvas& canvas, const TRect& rect) const = 0;

  // Reads the picture's file form at the stream's position. Damaged data
  // raise EInvalidGraphic and leave the picture as it was. A stream with no
  // bytes left gives an empty picture.
  virtual void LoadFromStream(TStream& stream) = 0;
  // Writes the picture's file form at the stream's position (nothing for an
  // empty picture).
  virtual void SaveToStream(TStream& stream) const = 0;
  void LoadFromFile(const AnsiString& fileName);
  // Written to a temporary file beside the target and renamed into place.
  void SaveToFile(const AnsiString& fileName) const;

  // A deep copy of the same class.
  virtual std::unique_ptr<TGraphic> Clone() const = 0;
  // Class name as the class library names it ("TBitmap", "TIcon",
  // "TJPEGImage", "TMetafile").
  virtual const char* ClassName() const = 0;
  // Default file extension without the point ("bmp", "ico", "jpg", "emf").
  virtual const char* DefaultExtension() const = 0;
};

// Makes an empty picture of the class that handles a file extension ("bmp",
// "ico", "jpg", "jpeg", "emf", "wmf"; case ignored, with or without the
// point); nullptr for an unknown one. Picture classes defined outside this
// folder register here.
using TGraphicFactory = std::unique_ptr<TGraphic> (*)();
void RegisterGraphicFormat(const char* extension, TGraphicFactory factory);
std::unique_ptr<TGraphic> CreateGraphicForExtension(std::string_view extension);

// Message texts of the picture classes (Italian, cp1252).
namespace GraphicMessages {
inline constexpr const char* InvalidBitmap = "Immagine bitmap non valida";
inline constexpr const char* InvalidIcon = "Icona non valida";
inline constexpr const char* InvalidJpeg = "Immagine JPEG non valida";
inline constexpr const char* UnknownExtension = "Estensione di file immagine sconosciuta: %s";
inline constexpr const char* ImageTooLarge = "Immagine troppo grande";
}  // namespace GraphicMessages
