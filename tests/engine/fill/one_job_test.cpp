// Only one build, print or export job runs at a time: a job asked for from a
// handler of the running one is refused, and the running job ends as if
// nothing had been asked.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <string>

#include "engine/delivery/DeliveryState.h"
#include "build_fixture.h"
#include "engine/delivery/Export.h"
#include "engine/delivery/Preview.h"
#include "engine/core/PrinterSettings.h"
#include "platform/printers/Printer.h"

namespace {

// What the jobs did, shared with the filter and the preview class.
struct JobLog {
  std::function<void()> duringExport;  // run from the filter's first BeginPage
  int filtersMade = 0;
  int pagesExported = 0;
  bool exportEnded = false;
  int printWindows = 0;  // one hidden window per print job
  int sheetsDrawn = 0;
  int previewsShown = 0;
};
// Set in SetUp to the fixture's log and cleared in TearDown; the filter and preview classes reach
// the log only through this pointer, so it must point at a live log whenever a job runs.
JobLog* jobs = nullptr;

class CountingFilter : public TkdExportFilter {
 public:
  explicit CountingFilter(TStream& stream) : TkdExportFilter(stream) { ++jobs->filtersMade; }
  void BeginPage(int32_t, int32_t) override {
    // The post-increment counts every page but runs the hook only on the first, so with three
    // pages pagesExported ends at 3 and the inner job is asked once, while the export is under
    // way.
    if (jobs->pagesExported++ == 0 && jobs->duringExport) jobs->duringExport();
  }
  void AddText(int32_t, int32_t, const AnsiString& text, const TFont&) override {
    // Texts are written with no separator, so pages showing A1, A2 and A3 give a file holding
    // "A1A2A3".
    Stream.WriteBuffer(text.data(), int64_t(text.size()));
  }
  void EndExport() override { jobs->exportEnded = true; }
};
constexpr TkdExportFilterClass kFilter = ExportFilterClass<CountingFilter>;

class CountingPreview : public TkdPreview {
 public:
  explicit CountingPreview(TComponent* owner) : TkdPreview(owner) {
    // Only a preview made with an owner is counted, so Refused(Print) reads an unchanged
    // printWindows as a refused print.
    if (owner) ++jobs->printWindows;
  }
  void DrawPage(TDeviceContext*, int, const TRect&) override { ++jobs->sheetsDrawn; }
  void ShowModal() override {
    ++jobs->previewsShown;
    // Closes at once, so a show job returns without waiting for anyone.
    close();
  }
};

// ExportUnbuilt: an export that builds the pages first, as part of its job.
enum class Job { Build, Print, Export, ExportUnbuilt, Show };

const char* Name(Job job) {
  switch (job) {
    case Job::Build: return "build";
    case Job::Print: return "print";
    case Job::Export: return "export";
    case Job::ExportUnbuilt: return "export of an unbuilt report";
    case Job::Show: return "show";
  }
  return "";
}

class OneJobTest : public BuildDriverFixture {
 protected:
  void SetUp() override {
    BuildDriverFixture::SetUp();
    // The test calls SetUp again for every combination, so the log must start from zero each time
    // or counts would carry over.
    log_ = JobLog{};
    jobs = &log_;
    InitPrinterSettings();
    // Kept so TearDown can put back the preview class this fixture replaces.
    previousClass_ = Engine().PreviewClass;
    SetPreviewClass([](TComponent* owner) { return new CountingPreview(owner); });
    ASSERT_TRUE(dir_.isValid());
    Printer().SetOutputFileName(FromQString(dir_.filePath("job.pdf")));
    PagePerRecord(0, "A", 3, "MemoA", "A[LINE#]");
  }
  void TearDown() override {
    Printer().SetOutputFileName("");
    SetPreviewClass(previousClass_);
    jobs = nullptr;
    BuildDriverFixture::TearDown();
  }
  AnsiString Path(const char* name) const { return FromQString(dir_.filePath(name)); }
  std::string FileText(const char* name) const {
    QFile file(dir_.filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "<missing>";
  }

  // Asks for a job as a handler would; true when it was refused.
  bool Refused(Job job) {
    // Every check below compares against this snapshot and the page count taken before the job was
    // asked for.
    const JobLog before = log_;
    const int pages = report_->EMFPages->Count();
    switch (job) {
      case Job::Build:
        // A refused build both returns false and leaves the prepared pages as they were.
        return !report_->PrepareReport() && report_->EMFPages->Count() == pages;
      case Job::Print:
        report_->PrintPreparedReport(1, 3, 1, true);
        return log_.printWindows == before.printWindows;
      case Job::Export:
        // Removing the file first makes its existence afterwards proof that the nested export
        // wrote it.
        QFile::remove(dir_.filePath("annidato.txt"));
        report_->ExportTo(kFilter, Path("annidato.txt"));
        return log_.filtersMade == before.filtersMade && !QFile::exists(dir_.filePath("annidato.txt"));
      case Job::Show:
        report_->ShowReport();
        return log_.previewsShown == before.previewsShown && report_->EMFPages->Count() == pages;
      case Job::ExportUnbuilt:
        // ExportUnbuilt is only ever an outer job here, so asking for it counts as not refused.
        break;
    }
    return false;
  }

  JobLog log_;
  TkdPreviewClass previousClass_;
  QTemporaryDir dir_;
};

TEST_F(OneJobTest, JobAskedForFromAHandlerOfTheRunningJobIsRefused) {
  // Each of the 2 × 4 × 4 = 32 combinations gets a fresh SetUp and its own TearDown.
  for (bool dialog : {false, true}) {
    for (Job outer : {Job::Build, Job::Print, Job::Export, Job::ExportUnbuilt}) {
      for (Job inner : {Job::Build, Job::Print, Job::Export, Job::Show}) {
        SetUp();
        SCOPED_TRACE(std::string(Name(inner)) + " inside " + Name(outer) + (dialog ? " under the dialog" : ""));
        report_->ShowProgress = dialog;
        // Print and Export work on pages already prepared; Build and ExportUnbuilt build the pages
        // as part of their own job.
        if (outer != Job::Build && outer != Job::ExportUnbuilt) {
          ASSERT_TRUE(report_->PrepareReport());
        }
        int asked = 0;
        bool refused = false;
        // Only the first call asks for the inner job; asked still counts every call and must end
        // at 1.
        auto ask = [&] {
          if (asked++ == 0) refused = Refused(inner);
        };
        switch (outer) {
          case Job::Build:
            report_->OnBeginPage = [&](int) { ask(); };
            EXPECT_TRUE(report_->PrepareReport());
            EXPECT_EQ(report_->EMFPages->Count(), 3);
            break;
          case Job::Print: {
            int after = 0;
            report_->OnBeforePrint = [&](bool&) { ask(); };
            report_->OnAfterPrint = [&] { ++after; };
            report_->PrintPreparedReport(1, 3, 1, true);
            EXPECT_EQ(log_.sheetsDrawn, 3);
            EXPECT_EQ(after, 1);
            break;
          }
          case Job::Export:
          case Job::ExportUnbuilt:
            if (outer == Job::Export) {
              // Here the inner job is asked from the filter's first BeginPage; for ExportUnbuilt
              // it is asked from the build's OnBeginPage instead.
              log_.duringExport = ask;
            } else {
              report_->OnBeginPage = [&](int) { ask(); };
            }
            report_->ExportTo(kFilter, Path("uscita.txt"));
            // The filter got the text of the pages there were, all of them.
            EXPECT_EQ(log_.pagesExported, 3);
            EXPECT_TRUE(log_.exportEnded);
            EXPECT_EQ(FileText("uscita.txt"), "A1A2A3");
            // Once the export is over, no progress filter form is left behind.
            EXPECT_EQ(DeliveryState().ProgressFilterForm, nullptr);
            break;
          case Job::Show:
            break;
        }
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(refused);
        // Whatever the combination, the refusal must leave no job marked running, no visible form
        // and no recorded exception.
        EXPECT_FALSE(EngineJobRunning());
        EXPECT_FALSE(Form().isVisible());
        EXPECT_TRUE(ui_->exceptions.empty());
        // Restores the output file name and the preview class before the next combination.
        TearDown();
      }
    }
  }
}

}  // namespace
