#include "fuzz/FuzzSupport.h"

#include <QApplication>
#include <QPainter>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/component/EngineGlobals.h"
#include "engine/core/EngineState.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/forms/Application.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/FontMetrics.h"
#include "platform/graphics/Graphic.h"
#include "platform/system/Format.h"
#include "platform/system/Streams.h"

namespace {

// Every box is answered OK and nothing is kept.
class QuietUiServices : public UiServices {
 public:
  int MessageBox(const AnsiString&, const AnsiString&, unsigned) override { return IDOK; }
  void ShowException(const Exception&) override {}
  void Beep() override {}
};

}  // namespace

void FuzzInit(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("LC_ALL", "C.UTF-8");
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    // Qt wants a private runtime folder; one per user serves every run.
    const std::string dir = "/tmp/vorta-fuzz-" + std::to_string(getuid());
    mkdir(dir.c_str(), 0700);
    qputenv("XDG_RUNTIME_DIR", dir.c_str());
  }
  // Qt keeps references to argc and argv for the life of the application.
  static int qtArgc = 1;
  static char* qtArgv[] = {(*argv)[0], nullptr};
  (void)argc;
  static QApplication* app = new QApplication(qtArgc, qtArgv);
  (void)app;
  SetFormatSettings(TFormatSettings::Italian());
  SetUiServices(std::make_unique<QuietUiServices>());
  // Never stopped: see the exit handler below.
  StartEngine();
  // A fuzzer ends with exit(0) once its time is up. The process-wide caches
  // (fonts, engine state) would then be torn down in whatever order the
  // static destructors run, after Qt's own state: nothing is learnt from that,
  // so the process ends at once (findings never take this way out).
  // Exit handlers run last-registered first: the process-wide services are
  // made before this one is registered.
  FontMetrics();
  std::atexit([] {
    std::fflush(nullptr);
    std::_Exit(0);
  });
}

double FuzzBytes::F64() {
  uint64_t bits = uint64_t(U32()) | uint64_t(U32()) << 32;
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

QImage FuzzCanvasImage() {
  QImage img(96, 64, QImage::Format_RGB32);
  img.fill(Qt::white);
  return img;
}

bool FuzzLoad(TGraphic& graphic, std::string_view bytes) {
  TMemoryStream in{std::string(bytes)};
  try {
    graphic.LoadFromStream(in);
  } catch (const Exception&) {
    return false;
  }
  return !graphic.Empty();
}

void FuzzDrawAndRoundTrip(TGraphic& graphic) {
  TBitmap target(96, 64);
  TCanvas& canvas = target.Canvas();
  try {
    canvas.Draw(0, 0, graphic);
    canvas.StretchDraw(TRect(5, 3, 90, 9), graphic);
    canvas.StretchDraw(TRect(80, 60, 10, 2), graphic);  // mirrored
  } catch (const Exception&) {
    // A picture too large to draw says so (a picture object records it as
    // a build error): fine.
  }
  (void)target.Image();

  TMemoryStream out;
  graphic.SaveToStream(out);
  std::unique_ptr<TGraphic> again = graphic.Clone();
  TMemoryStream in(out.Bytes());
  // What was written must read back: a refusal here is a finding.
  again->LoadFromStream(in);
}

TClientDataSet* FuzzDemoData() {
  static TClientDataSet* data = [] {
    auto* form = new TComponent();
    form->SetName("Form1");
    Screen().AddForm(form);
    auto* ds = new TClientDataSet(form);
    ds->SetName("ClientDataSet1");
    ds->FieldDefs().Add("Nome", ftString, 255);
    ds->FieldDefs().Add("Cognome", ftString, 255);
    ds->FieldDefs().Add("Prezzo", ftCurrency);
    ds->CreateDataSet();
    const char* rows[][3] = {{"Anna", "Rossi", "12,50"}, {"Bruno", "Bianchi", "7"}, {"Carla", "Verdi", "1000,25"}};
    for (const auto& r : rows) {
      ds->Append();
      ds->FieldByName("Nome")->SetAsString(r[0]);
      ds->FieldByName("Cognome")->SetAsString(r[1]);
      ds->FieldByName("Prezzo")->SetAsString(r[2]);
      ds->Post();
    }
    return ds;
  }();
  data->First();
  return data;
}
