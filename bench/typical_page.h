// The typical report page the benchmarks measure: an A4 sheet at 96 pixels
// per inch with a title, 60 text lines in framed amount cells, rules every
// ten lines and one 200 x 100 picture.
#pragma once

#include <QImage>

#include "platform/graphics/Canvas.h"
#include "platform/graphics/Dib.h"
#include "platform/graphics/emf/MetafileCanvas.h"

inline constexpr int kPageW = 794, kPageH = 1123;

inline const TDib& TypicalPicture() {
  static const TDib dib = [] {
    QImage img(200, 100, QImage::Format_RGB32);
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x) img.setPixel(x, y, qRgb(x, y * 2, 128));
    return EncodeDib(img, 24);
  }();
  return dib;
}

inline void DrawTypicalPage(TCanvas& c) {
  c.Brush().SetColor(clWhite);
  c.FillRect(TRect(0, 0, kPageW, kPageH));
  c.Font().SetName("Arial");
  c.Font().SetSize(14);
  c.Font().SetStyle(fsBold);
  c.Brush().SetStyle(bsClear);
  c.TextOut(60, 40, "Elenco prezzi - pagina 1");
  c.Font().SetSize(10);
  c.Font().SetStyle(0);
  c.Pen().SetWidth(1);
  c.Rectangle(50, 90, 744, 1060);
  for (int i = 0; i < 60; ++i) {
    const int y = 110 + i * 15;
    const AnsiString n = IntToStr(i + 1);
    c.TextOut(60, y, n);
    c.TextOut(100, y, "Nome del cliente numero " + n);
    c.TextOut(400, y, "Citt\xE0 di provenienza");
    c.Rectangle(598, y, 732, y + 15);  // the framed amount cell
    c.TextRect(TRect(600, y, 730, y + 15), 610, y, "1.234,56 \x80");
    if (i % 10 == 9) {
      c.MoveTo(50, y + 15);
      c.LineTo(744, y + 15);
    }
  }
  c.StretchDIBits(TRect(540, 1000, 740, 1100), TRect(0, 0, 200, 100), TypicalPicture().View());
}

inline void RecordTypicalPage(TMetafile& mf) {
  mf.SetWidth(kPageW);
  mf.SetHeight(kPageH);
  TMetafileCanvas c(&mf);
  DrawTypicalPage(c);
}
