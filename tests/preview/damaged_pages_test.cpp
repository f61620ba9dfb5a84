// A prepared-report file whose page metafiles are damaged so that their text
// would reach the screen at absurd sizes (a frame a few hundredths of a
// millimetre wide, an extreme reference device, a squeezing mapping, a huge
// or turned font): opened in the preview and shown at any zoom, every page
// plays what can be played and the window goes on working.
#include <QTemporaryDir>
#include <cstring>
#include <functional>

#include "platform/graphics/emf/EmfWriter.h"
#include "preview_fixture.h"

namespace {

class DamagedPagesTest : public PreviewFixture {};

struct DamagedPage {
  const char* what;
  TRect frame;                      // hundredths of a millimetre
  TSize device, millimeters;        // reference device; 0: as written
  int32_t fontHeight, escapement;
  std::function<void(TEmfWriter&)> mapping;
};

std::string TextMetafile(const DamagedPage& d) {
  TEmfWriter w;
  if (d.mapping) d.mapping(w);
  LOGFONTW lf;
  lf.lfHeight = d.fontHeight;
  lf.lfEscapement = lf.lfOrientation = d.escapement;
  lf.SetFaceName("Arial");
  const uint32_t h = w.NewHandle();
  w.WriteCreateFont(h, lf);
  w.WriteSelectObject(h);
  w.WriteExtTextOutW(TRect(0, 0, 100, 20), TPoint(40, 40), 0, TRect(0, 0, 0, 0), u"Totale", {});
  std::string bytes = w.Finish(d.frame);
  auto put = [&](size_t at, int32_t v) { std::memcpy(&bytes[at], &v, 4); };
  if (d.device.cx) {  // the header's szlDevice and szlMillimeters
    put(72, d.device.cx);
    put(76, d.device.cy);
    put(80, d.millimeters.cx);
    put(84, d.millimeters.cy);
  }
  return bytes;
}

}  // namespace

TEST_F(DamagedPagesTest, OpenedReportShowsEveryPageAtEveryZoom) {
  const TRect a4(0, 0, 21000, 29700);
  const DamagedPage pages[] = {
      {"frame 0.03 mm wide", TRect(0, 0, 3, 1000000000), {}, {}, -13, 0, {}},
      {"turned, frame 0.03 mm wide", TRect(0, 0, 3, 1000000000), {}, {}, -13, 450, {}},
      {"extreme reference device", a4, TSize(1, 100000), TSize(210, 297), -13, 0, {}},
      {"huge font, squeezing mapping", a4, {}, {}, 300000, 0,
       [](TEmfWriter& w) {
         w.WriteU32Record(EMR_SETMAPMODE, MM_ANISOTROPIC);
         w.WritePointRecord(EMR_SETWINDOWEXTEX, 1, 1000000);
         w.WritePointRecord(EMR_SETVIEWPORTEXTEX, 1, 1);
       }},
  };
  QTemporaryDir dir;
  const AnsiString name = FromQString(dir.path() + "/danneggiato.kdp");
  {
    TkdReport source;
    for (const DamagedPage& d : pages) {
      auto page = std::make_unique<TkdPreparedPage>();
      page->PaperSize = 9;
      page->PaperWidth = kA4W;
      page->PaperHeight = kA4H;
      page->PageFlag = 1;
      page->Metafile->LoadFromBytes(TextMetafile(d));
      source.EMFPages->Append(std::move(page));
    }
    source.SavePreparedReport(name);
  }

  AddPage({"uno"});
  ShowWithPanel(800, 600);
  dialogs_->answerName = name;
  Key(window_, Qt::Key_F10);  // Open, as the user does
  ASSERT_TRUE(ui_->exceptions.empty());
  ASSERT_EQ(report_->EMFPages->Count(), int(std::size(pages)));

  for (const char* zoom : {"10", "100", "400", "2000"}) {
    TypeZoom(zoom);
    for (int n = 1; n <= report_->EMFPages->Count(); ++n) {
      SCOPED_TRACE(testing::Message() << pages[n - 1].what << " at " << zoom << "%");
      window_->GotoPage(n);
      PaintPanel();
    }
  }
  for (uint8_t mode : {zmPageWidth, zmOnePage, zmTwoPages}) {
    window_->ZoomMode = mode;
    window_->ApplyZoomMode();
    PaintPanel();
  }
  EXPECT_TRUE(ui_->exceptions.empty());
  EXPECT_EQ(report_->EMFPages->Count(), int(std::size(pages)));
  EXPECT_TRUE(window_->isVisible());
}
