/*
 * Tests of the engine-wide state's start-up and shut-down. InitEngineGlobals clears run flags,
 * makes the shared objects (progress form, scratch lines, checker bitmap), copies the band-name
 * and number-word tables and keeps a preview class registered beforehand. FreeEngineGlobals frees
 * the listed previews and function libraries and empties the state. Counting subclasses raise a
 * test-owned counter in their destructors, so a test can tell how many objects were freed. Each
 * test starts from a shut-down state and must call InitEngineGlobals itself; TearDown starts it
 * again.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <memory>

#include "engine/component/EngineGlobals.h"
#include "engine/core/Constants.h"
#include "engine/core/EngineState.h"
#include "engine/delivery/Preview.h"
#include "engine/fill/ProgressForm.h"
#include "engine/component/Report.h"
#include "platform/graphics/Bitmap.h"

namespace {

// A preview whose destruction adds one to an int the test owns; that int must outlive the preview.
class CountedPreview : public TkdPreview {
 public:
  explicit CountedPreview(int* freed) : freed_(freed) {}
  ~CountedPreview() override { ++*freed_; }
  void DrawPage(TDeviceContext*, int, const TRect&) override {}

 private:
  int* freed_;
};

class CountedLibrary : public TkdFunctionLibrary {
 public:
  explicit CountedLibrary(int* freed) : freed_(freed) {}
  ~CountedLibrary() override { ++*freed_; }
  void DoFunction(int, const Variant&, const Variant&, const Variant&, Variant&) override {}

 private:
  int* freed_;
};

// Each test shuts the state down and starts it again, and leaves it started
// for the other tests of the program.
class EngineStateTest : public ::testing::Test {
 protected:
  void SetUp() override { FreeEngineGlobals(); }
  void TearDown() override { InitEngineGlobals(); }
};

TEST_F(EngineStateTest, StartUpCreatesTheSharedObjectsAndCopiesTheTables) {
  int made = 0;
  // The factory returns null and only counts, so the call below proves the registered class
  // survived start-up when made goes from 0 to 1.
  SetPreviewClass([&made](TComponent*) -> TkdPreview* {
    ++made;
    return nullptr;
  });
  // Set before start-up to show it resets them: PrintingToPrinter back to 0, CurrentValue empty.
  Engine().PrintingToPrinter = 1;
  Engine().CurrentValue = Variant(3);
  InitEngineGlobals();
  EngineState& e = Engine();
  EXPECT_TRUE(EngineGlobalsUp());
  EXPECT_EQ(e.PrintingToPrinter, 0);
  EXPECT_EQ(e.DesignerForm, nullptr);
  EXPECT_TRUE(e.PreviewList.empty());
  ASSERT_NE(e.ProgressForm, nullptr);
  EXPECT_EQ(e.ScreenPixelsPerInch, 96);
  EXPECT_EQ(e.ValueAlias, "VALORE");
  ASSERT_NE(e.ScratchLines, nullptr);
  EXPECT_EQ(e.ScratchLines->Count(), 0);
  EXPECT_TRUE(e.CurrentValue.IsEmpty());
  EXPECT_EQ(e.DesignBackup, nullptr);
  for (size_t i = 0; i < BandTypeNames.size(); ++i) EXPECT_EQ(e.BandNames[i], BandTypeNames[i]);
  for (size_t i = 0; i < UnitWords.size(); ++i) EXPECT_EQ(e.UnitWords[i], UnitWords[i]);
  for (size_t i = 0; i < TensWords.size(); ++i) EXPECT_EQ(e.TensWords[i], TensWords[i]);
  for (size_t i = 0; i < ThousandWords.size(); ++i) EXPECT_EQ(e.ThousandWords[i], ThousandWords[i]);
  EXPECT_EQ(e.BandNames[2], "Instestazione pagina");
  EXPECT_EQ(e.UnitWords[0], "");
  EXPECT_EQ(e.ThousandWords[7], "milamiliardi");
  // The preview class registered before start-up is kept.
  ASSERT_TRUE(e.PreviewClass);
  e.PreviewClass(nullptr);
  EXPECT_EQ(made, 1);
  SetPreviewClass(nullptr);

  // A second start-up keeps the objects it made.
  TProgressForm* form = e.ProgressForm;
  // Start-up on a running state makes no new progress form; the same pointer stays.
  InitEngineGlobals();
  EXPECT_EQ(e.ProgressForm, form);
}

TEST_F(EngineStateTest, CheckerBitmapIsWhiteAndSilver) {
  InitEngineGlobals();
  ASSERT_NE(Engine().CheckerBitmap, nullptr);
  const QImage& image = Engine().CheckerBitmap->Image();
  ASSERT_EQ(image.width(), 8);
  ASSERT_EQ(image.height(), 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(image.pixel(x, y) & 0xFFFFFFu, (x + y) % 2 == 0 ? 0xFFFFFFu : 0xC0C0C0u) << x << "," << y;
}

TEST_F(EngineStateTest, ShutDownFreesOpenPreviewsOnceAndTheLibraries) {
  InitEngineGlobals();
  int previewsFreed = 0, librariesFreed = 0;
  auto* first = new CountedPreview(&previewsFreed);
  auto* second = new CountedPreview(&previewsFreed);
  // first is listed twice but must be freed once, so previewsFreed ends at 2, not 3.
  Engine().PreviewList = {first, second, first};
  for (int i = 0; i < 2; ++i) Engine().FunctionLibraries.push_back(std::make_unique<CountedLibrary>(&librariesFreed));
  FreeEngineGlobals();
  EXPECT_EQ(previewsFreed, 2);
  EXPECT_EQ(librariesFreed, 2);
  EngineState& e = Engine();
  EXPECT_FALSE(EngineGlobalsUp());
  EXPECT_TRUE(e.PreviewList.empty());
  EXPECT_TRUE(e.FunctionLibraries.empty());
  EXPECT_EQ(e.ProgressForm, nullptr);
  EXPECT_EQ(e.CheckerBitmap, nullptr);
  EXPECT_EQ(e.ScratchLines, nullptr);
  EXPECT_TRUE(e.ValueAlias.empty());
  EXPECT_TRUE(e.BandNames[0].empty());
  // A second shut-down has nothing left to free.
  FreeEngineGlobals();
  EXPECT_EQ(previewsFreed, 2);
}

TEST_F(EngineStateTest, AClosedPreviewLeavesTheList) {
  InitEngineGlobals();
  int freed = 0;
  auto* preview = new CountedPreview(&freed);
  Engine().PreviewList.push_back(preview);
  // Deleting a preview outside shut-down must take it off PreviewList, so the list never keeps a
  // freed pointer.
  delete preview;
  EXPECT_TRUE(Engine().PreviewList.empty());
}

}  // namespace
