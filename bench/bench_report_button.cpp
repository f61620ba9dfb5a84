// What the user of the first demo program waits for: from the click on
// "Report" to the first page painted in the preview window, over the demo's
// template and 10,000 records, with the main form, its grid and the progress
// dialog on the screen. Run it on a real X server to measure what a user
// meets, for instance under Xvfb:
//
//   xvfb-run -a build/bench/bench_report_button --benchmark_repetitions=5
//
// Without a display it runs on Qt's offscreen platform. The first click of a
// process (BM_FirstClickToPreview) pays for what a process sets up once; for
// a median of it, run the program several times with
// --benchmark_filter=BM_FirstClick.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <memory>

#include "demo_program.h"
#include "engine/component/EngineGlobals.h"
#include "engine/core/EngineState.h"
#include "platform/forms/Application.h"
#include "platform/system/Format.h"
#include "preview/PaintPanel.h"
#include "preview/StandardPreview.h"

namespace {

using Clock = std::chrono::steady_clock;

bool clickedBefore = false;

// Watches for the preview's page being painted; once the paint is through
// (flushed to the screen), notes the time and closes the preview as its
// user would, which ends the click's ShowReport.
class PreviewWatch : public QObject {
 public:
  PreviewWatch() { qApp->installEventFilter(this); }
  ~PreviewWatch() override { qApp->removeEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !painted_) {
      if (auto* panel = dynamic_cast<TPaintPanel*>(watched); panel && panel->window()->isVisible()) {
        painted_ = true;
        QWidget* window = panel->window();
        QTimer::singleShot(0, window, [this, window] {
          shown_ = Clock::now();
          window->close();
        });
      }
    }
    return false;
  }

  // Clicks "Report" and returns the seconds until the preview showed its
  // page; negative when no preview came.
  double Click(QPushButton& button) {
    painted_ = false;
    const Clock::time_point start = Clock::now();
    QTest::mouseClick(&button, Qt::LeftButton);
    if (!painted_) return -1;
    return std::chrono::duration<double>(shown_ - start).count();
  }

 private:
  bool painted_ = false;
  Clock::time_point shown_;
};

void ClickToPreview(benchmark::State& state) {
  DemoProgram program(int(state.range(0)));
  if (!QTest::qWaitForWindowExposed(&program.Form())) state.SkipWithError("the main form was not shown");
  PreviewWatch watch;
  for (auto _ : state) {
    // Each report as the run's first one shows it, page footer included.
    program.ShowPageFooterAgain();
    const double seconds = watch.Click(*program.Form().Button1);
    clickedBefore = true;
    if (seconds < 0) {
      state.SkipWithError("no preview was shown");
      break;
    }
    state.SetIterationTime(seconds);
  }
}

void BM_FirstClickToPreview(benchmark::State& state) {
  if (clickedBefore) {
    state.SkipWithError("not the first report of this process");
    return;
  }
  ClickToPreview(state);
}

void BM_ReportButtonToPreview(benchmark::State& state) { ClickToPreview(state); }

BENCHMARK(BM_FirstClickToPreview)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportButtonToPreview)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  SetFormatSettings(TFormatSettings::Italian());
  // A message box would wait for a user who is not there.
  SetUiServices(std::make_unique<RecordingUiServices>());
  TkdEngineScope engine(StandardPreviewStartup());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
