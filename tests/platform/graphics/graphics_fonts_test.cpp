// Colours, drawing tools and the shared font metrics.
#include <gtest/gtest.h>

#include "platform/graphics/DeviceContext.h"
#include "platform/graphics/FontMetrics.h"
#include "platform/graphics/GraphicsObjects.h"

namespace {

TEST(Colours, SystemColoursComeFromTheFixedTableAndPlainColoursPassThrough) {
  // Results are COLORREFs with red in the low byte, so clRed gives 0x0000FF; system colours index
  // the fixed table, clBtnFace being entry 15.
  EXPECT_EQ(ColorToRGB(clRed), 0x0000FFu);
  EXPECT_EQ(ColorToRGB(clBtnFace), GetSysColor(15));
  EXPECT_EQ(ColorToRGB(clWindowText), 0u);
  EXPECT_EQ(ColorToRGB(clWindow), 0xFFFFFFu);
  EXPECT_EQ(ColorToRGB(TColor(0x02123456)), 0x123456u);  // flag byte dropped
  // An index past the table gives 0 instead of failing.
  EXPECT_EQ(GetSysColor(99), 0u);
}

TEST(MulDivRule, RoundsHalfAwayFromZeroAndRefusesZeroDenominator) {
  // MulDiv rounds the exact quotient: 960 / 72 = 13.33 gives 13, -792 / 96 = -8.25 gives -8,
  // halves go away from zero (1.5 to 2, -1.5 to -2), and a zero denominator gives -1.
  EXPECT_EQ(MulDiv(10, 96, 72), 13);
  EXPECT_EQ(MulDiv(-11, 72, 96), -8);
  EXPECT_EQ(MulDiv(3, 1, 2), 2);
  EXPECT_EQ(MulDiv(-3, 1, 2), -2);
  EXPECT_EQ(MulDiv(5, 5, 0), -1);
}

TEST(FontObject, SizeAndHeightFollowEachOther) {
  TFont f;
  f.SetSize(10);
  // At 96 pixels per inch size 10 is MulDiv(10, 96, 72) = 13 pixels, stored negative as a
  // character height rather than a cell height.
  EXPECT_EQ(f.Height(), -13);
  f.SetHeight(-16);
  // Back the other way, MulDiv(16, 72, 96) = 12.
  EXPECT_EQ(f.Size(), 12);
  f.SetPixelsPerInch(600);  // a printer canvas keeps the size
  EXPECT_EQ(f.Size(), 12);
  // The size stays 12 and the height follows the new resolution: MulDiv(12, 600, 72) = 100.
  EXPECT_EQ(f.Height(), -100);
}

TEST(FontObject, LogicalRecordCarriesEveryProperty) {
  TFont f;
  f.SetName("Times New Roman");
  f.SetSize(12);
  f.SetStyle(fsBold | fsItalic | fsStrikeOut);
  f.SetOrientation(900);
  f.SetPitch(fpFixed);
  LOGFONTW lf = f.GetLogFont();
  // Size 12 at the default 96 pixels per inch gives height -16.
  EXPECT_EQ(lf.lfHeight, -16);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_EQ(lf.lfItalic, 1);
  EXPECT_EQ(lf.lfUnderline, 0);
  EXPECT_EQ(lf.lfStrikeOut, 1);
  EXPECT_EQ(lf.lfEscapement, 900);
  EXPECT_EQ(lf.lfOrientation, 900);
  EXPECT_EQ(lf.lfCharSet, DEFAULT_CHARSET);
  // Only the low two bits hold the pitch; the family shares the byte.
  EXPECT_EQ(lf.lfPitchAndFamily & 3, FIXED_PITCH);
  EXPECT_EQ(lf.FaceNameView(), u"Times New Roman");
  TFont back;
  back.SetLogFont(lf);
  // Reading the record back must rebuild an equal font, every property included; the message shows
  // name and height on failure.
  EXPECT_TRUE(back == f) << back.Name() << " " << back.Height();
}

TEST(FontObject, LongFaceNamesAreCutToTheRecordAndAccentsSurvive) {
  LOGFONTW lf;
  lf.SetFaceName(std::string(40, 'x'));
  // The face name field holds 31 characters plus its terminator, so a 40-character name is cut.
  EXPECT_EQ(lf.FaceNameView().size(), 31u);
  lf.SetFaceName("Citt\xE0");
  // An ANSI byte above 0x7F must convert into the UTF-16 record and back unchanged.
  EXPECT_EQ(lf.FaceName(), "Citt\xE0");
}

TEST(PenAndBrush, RecordsFollowTheStyles) {
  TPen p;
  EXPECT_EQ(p.GetLogPen().lopnStyle, PS_SOLID);
  p.SetStyle(psClear);
  // psClear maps to PS_NULL; below, psInsideFrame maps to PS_INSIDEFRAME and a system colour in
  // the pen is resolved, clBtnShadow to entry 16.
  EXPECT_EQ(p.GetLogPen().lopnStyle, PS_NULL);
  p.SetStyle(psInsideFrame);
  p.SetWidth(3);
  p.SetColor(clBtnShadow);
  LOGPEN lp = p.GetLogPen();
  EXPECT_EQ(lp.lopnStyle, PS_INSIDEFRAME);
  EXPECT_EQ(lp.lopnWidth.x, 3);
  EXPECT_EQ(lp.lopnColor, GetSysColor(16));
  EXPECT_EQ(PenModeToRop2(pmCopy), R2_COPYPEN);
  TBrush b;
  EXPECT_EQ(b.GetLogBrush().lbStyle, BS_SOLID);
  b.SetStyle(bsClear);
  EXPECT_EQ(b.GetLogBrush().lbStyle, BS_NULL);
  b.SetStyle(bsBDiagonal);
  // Every hatch style maps to BS_HATCHED, its pattern going to lbHatch.
  EXPECT_EQ(b.GetLogBrush().lbStyle, BS_HATCHED);
  EXPECT_EQ(b.GetLogBrush().lbHatch, HS_BDIAGONAL);
  b.SetStyle(bsDiagCross);
  EXPECT_EQ(b.GetLogBrush().lbHatch, HS_DIAGCROSS);
}

// ---------------------------------------------------------------------------

const TFontInfo& Arial10() { return FontMetrics().Get("Arial", -13, false, false); }

TEST(FontMetricsService, ClassicFacesLandOnMetricCompatibleFonts) {
  // Lookups ignore case, and unknown or unavailable faces still resolve to a family name that is
  // not empty.
  EXPECT_EQ(FontMetrics().ResolvedFamily("Arial"), "Liberation Sans");
  EXPECT_EQ(FontMetrics().ResolvedFamily("arial"), "Liberation Sans");
  EXPECT_EQ(FontMetrics().ResolvedFamily("Times New Roman", true), "Liberation Serif");
  EXPECT_EQ(FontMetrics().ResolvedFamily("Courier New"), "Liberation Mono");
  EXPECT_FALSE(FontMetrics().ResolvedFamily("MS Sans Serif").empty());
  EXPECT_FALSE(FontMetrics().ResolvedFamily("No Such Face 123").empty());
}

TEST(FontMetricsService, ArialTenPointHasTheScaledWindowsMetrics) {
  const TFontInfo& f = Arial10();
  const TEXTMETRICW& tm = f.Metrics();
  // PixelSize is the em size asked for by height -13.
  EXPECT_EQ(f.PixelSize(), 13);
  // usWinAscent 1854 and usWinDescent 434 of 2048 at 13 pixels, rounded.
  EXPECT_EQ(tm.tmAscent, 12);
  EXPECT_EQ(tm.tmDescent, 3);
  EXPECT_EQ(tm.tmHeight, 15);
  // Internal leading is the cell height less the em size, 15 - 13; the cell itself is 12 + 3.
  EXPECT_EQ(tm.tmInternalLeading, 2);
  EXPECT_EQ(tm.tmExternalLeading, 0);
  EXPECT_EQ(tm.tmAveCharWidth, 6);
}

TEST(FontMetricsService, WidthIsTheSumOfWholePixelAdvances) {
  const TFontInfo& f = Arial10();
  // Advances of 2048 units scaled to 13 pixels and rounded one by one:
  // H 9, e 7, l 3, o 7, space 4, W 12, r 4, d 7.
  EXPECT_EQ(f.TextWidth(u"Hello World"), 66);
  EXPECT_EQ(f.TextWidthAnsi("Hello World"), 66);
  // For each string, including one with the euro sign and an empty one of width 0, the total must
  // equal the advances CharAdvances fills one by one, and the ANSI form must measure the same.
  for (std::u16string s : {u"Hello World", u"Totale \u20AC 1.234,56", u"iiiiWWWW", u""}) {
    int sum = 0;
    std::vector<int32_t> adv(s.size());
    // adv has one slot per UTF-16 unit of s, as CharAdvances writes one advance for each.
    f.CharAdvances(s, adv.data());
    for (size_t i = 0; i < s.size(); ++i) {
      EXPECT_EQ(adv[i], f.CharAdvance(s[i]));
      sum += adv[i];
    }
    EXPECT_EQ(f.TextWidth(s), sum);
    EXPECT_EQ(f.TextWidthAnsi(Utf16ToAnsi(s)), sum);
  }
  // No kerning: a kerned pair measures as its two characters.
  EXPECT_EQ(f.TextWidth(u"AV"), f.CharAdvance(u'A') + f.CharAdvance(u'V'));
}

TEST(FontMetricsService, AnsiBytesMeasureAsTheirUnicodeCharacters) {
  const TFontInfo& f = Arial10();
  EXPECT_EQ(f.AnsiCharAdvance(0x80), f.CharAdvance(u'\u20AC'));  // euro sign
  EXPECT_EQ(f.AnsiCharAdvance(0xE0), f.CharAdvance(u'\u00E0'));
}

TEST(FontMetricsService, ResultsAreCachedPerFaceSizeAndStyle) {
  LOGFONTW lf;
  lf.SetFaceName("Arial");
  lf.lfHeight = -13;
  const TFontInfo* a = &FontMetrics().Get(lf);
  // The same key gives back the same cached object, which Arial10 shares.
  EXPECT_EQ(a, &FontMetrics().Get(lf));
  EXPECT_EQ(a, &Arial10());
  lf.lfEscapement = 900;  // turning does not change metrics
  lf.lfUnderline = 1;
  EXPECT_EQ(a, &FontMetrics().Get(lf));
  // Weight is part of the key, so bold gets its own entry, at least as wide as the regular one.
  lf.lfWeight = FW_BOLD;
  const TFontInfo& bold = FontMetrics().Get(lf);
  EXPECT_NE(a, &bold);
  EXPECT_GE(bold.TextWidth(u"Hello World"), a->TextWidth(u"Hello World"));
}

TEST(FontMetricsService, MonospacedFaceHasEqualAdvances) {
  // Courier New resolves to a monospaced family, so every advance is equal.
  const TFontInfo& f = FontMetrics().Get("Courier New", -13, false, false);
  EXPECT_EQ(f.CharAdvance(u'i'), f.CharAdvance(u'W'));
  EXPECT_EQ(f.CharAdvance(u'i'), 8);  // 1229 of 2048 units at 13 pixels
}

TEST(FontMetricsService, PositiveHeightIsTheCellHeight) {
  const TFontInfo& f = FontMetrics().Get("Arial", 16, false, false);
  // A positive height asks for the whole cell: a 16-pixel cell gives an em of 14, and Height
  // reports the 16 asked for.
  EXPECT_EQ(f.PixelSize(), 14);
  EXPECT_EQ(f.Height(), 16);
}

}  // namespace
