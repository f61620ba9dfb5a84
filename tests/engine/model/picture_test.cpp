/*
 * Tests for the picture view: where a picture is drawn within the object's frame for each mix of
 * stretch, keep-aspect and centre options, the design-mode placeholder and hidden cross,
 * picture-format detection in blob bytes, and loading pictures from a graphic field. PictureTest
 * places a 100 x 100 picture object on the first page and draws it onto a canvas over a recording
 * device, whose log gives the destination, clip and mode of each picture drawn. Draw sets the
 * engine's render mode first, 1 while printing and 0 while designing, because the output depends
 * on it. The blob tests register a form with a client dataset whose single graphic field is
 * rewritten between loads.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/model/PictureView.h"
#include "memo_fixture.h"
#include "engine/core/Values.h"
#include "platform/data/ClientDataSet.h"
#include "platform/forms/Application.h"
#include "platform/graphics/Bitmap.h"
#include "platform/system/Streams.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Serialises a blank bitmap of the given size into the bytes a file would hold, ready to store in
// the graphic field.
std::string BitmapFileBytes(int width, int height) {
  TBitmap bitmap(width, height);
  TMemoryStream stream;
  bitmap.SaveToStream(stream);
  return stream.Bytes();
}

// A picture object at (0, 0), 100 x 100, one-pixel frame width and no frame
// lines: its inner rectangle is (0, 0, 101, 101).
class PictureTest : public BuildStateTest {
 protected:
  void SetUp() override {
    BuildStateTest::SetUp();
    picture_ = Page().Objects.Add(std::make_unique<TkdPictureView>(report_.get()));
    picture_->Width = 100;
    picture_->Height = 100;
  }
  void SetBitmap(int width, int height) { picture_->Picture.SetGraphic(std::make_unique<TBitmap>(width, height)); }
  void Draw(uint8_t renderMode) {
    Engine().RenderMode = renderMode;
    picture_->Draw(&canvas_);
  }

  RecordingTextDevice device_;
  TCanvas canvas_{&device_};
  TkdPictureView* picture_ = nullptr;
};

// ---------------------------------------------------------------------------
// Placement

struct PlacementCase {
  const char* what;
  int width, height;
  uint16_t options;
  const char* expected;
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.what; }

class Placement : public PictureTest, public ::testing::WithParamInterface<PlacementCase> {};

// HasClip checks that the device has no clip left once the draw is over.
TEST_P(Placement, DestinationAndClip) {
  const PlacementCase& c = GetParam();
  SetBitmap(c.width, c.height);
  picture_->Options = c.options;
  Draw(1);
  EXPECT_THAT(device_.Log, ElementsAre(c.expected)) << c.what;
  EXPECT_FALSE(device_.HasClip()) << "the clip is put back";
}

// A 200 x 100 bitmap kept to aspect in the 101-pixel inner square is scaled by 101/200, so 100 *
// 101 / 200 = 50.5 becomes 50; centring adds (101 - 50) / 2 = 25, giving 25 to 75. At its own size
// and centred, (101 - 200) / 2 = -49.5 becomes -49, so the right edge is -49 + 200 = 151; a 21 x
// 41 picture gets (101 - 21) / 2 = 40 and (101 - 41) / 2 = 30.
INSTANTIATE_TEST_SUITE_P(
    Options, Placement,
    ::testing::Values(
        PlacementCase{"keep aspect, wide: full width, height by the same scale", 200, 100, poStretch | poKeepAspect,
                      "picture 0,0,101,50 clip none mode 4"},
        PlacementCase{"keep aspect, wide, centred: moved down", 200, 100, poStretch | poKeepAspect | poCenter,
                      "picture 0,25,101,75 clip none mode 4"},
        PlacementCase{"keep aspect, tall: full height", 100, 200, poStretch | poKeepAspect,
                      "picture 0,0,50,101 clip none mode 4"},
        PlacementCase{"keep aspect, tall, centred: moved right", 100, 200, poStretch | poKeepAspect | poCenter,
                      "picture 25,0,75,101 clip none mode 4"},
        PlacementCase{"stretch only: the whole inner rectangle, distorted", 200, 100, poStretch,
                      "picture 0,0,101,101 clip none mode 4"},
        PlacementCase{"stretch and centre without keep aspect: centring does nothing", 200, 100,
                      poStretch | poCenter, "picture 0,0,101,101 clip none mode 4"},
        PlacementCase{"own size at the corner, clipped to the frame", 200, 100, 0,
                      "picture 0,0,200,100 clip 0,0,101,101 mode 4"},
        PlacementCase{"own size centred: the excess shifts left, truncated toward zero", 200, 100, poCenter,
                      "picture -49,0,151,100 clip 0,0,101,101 mode 4"},
        PlacementCase{"own size centred, smaller than the object", 21, 41, poCenter,
                      "picture 40,30,61,71 clip 0,0,101,101 mode 4"}));

// With no graphic, printing draws nothing, while designing draws the placeholder text at 2,2
// clipped to the inner rectangle.
TEST_F(PictureTest, WithoutAPictureDesigningShowsAPlaceholderAndPrintingNothing) {
  Draw(1);
  EXPECT_TRUE(device_.Log.empty());
  Draw(0);
  EXPECT_THAT(device_.Texts, ElementsAre("text 2,2 '[Immagine]' clip 0,0,101,101 h-11 e0 #000000"));
}

TEST_F(PictureTest, AHiddenPictureDrawsNothingWhilePrintingAndACrossWhileDesigning) {
  SetBitmap(10, 10);
  picture_->Visible = 0;
  Draw(1);
  EXPECT_TRUE(device_.Log.empty());
  Draw(0);
  ASSERT_GE(device_.Log.size(), 2u);
  // The cross spans the object's own 100 x 100 size, not the 101-pixel inner rectangle.
  EXPECT_THAT(std::vector<std::string>(device_.Log.end() - 2, device_.Log.end()),
              ElementsAre("line 0,0-100,100 #0000ff", "line 100,0-0,100 #0000ff"));
}

// ---------------------------------------------------------------------------
// Blob content

struct DetectCase {
  const char* what;
  std::string bytes;
  TkdGraphicKind kind;
  // Offset is where the picture data starts within the bytes.
  int offset;
};

void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.what; }

class BlobDetection : public ::testing::TestWithParam<DetectCase> {};

// DetectBlobPicture looks at the start of the bytes and at offset 8; each case checks which format
// is found and where reading starts.
TEST_P(BlobDetection, ClassAndOffset) {
  const DetectCase& c = GetParam();
  const TkdBlobPictureFormat format = DetectBlobPicture(c.bytes);
  EXPECT_EQ(format.Kind, c.kind) << c.what;
  EXPECT_EQ(format.Offset, c.offset) << c.what;
}

std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(char(b));
  return s;
}

// The empty, one-byte and short cases show that too few bytes give gkNone instead of a read past
// the end, yet the last case, cut short inside the icon check, still comes out as a metafile at 8.
INSTANTIATE_TEST_SUITE_P(
    Signatures, BlobDetection,
    ::testing::Values(
        DetectCase{"bitmap file", B({0x42, 0x4D, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}), gkBitmap, 0},
        DetectCase{"bitmap after a header, whatever comes first", B({0xFF, 0xD8, 9, 9, 9, 9, 9, 9, 0x42, 0x4D, 9, 9}),
                   gkBitmap, 8},
        DetectCase{"JPEG", B({0xFF, 0xD8, 0xFF, 0xE0, 9, 9, 9, 9, 9, 9, 9, 9}), gkJpeg, 0},
        DetectCase{"JPEG after a header", B({7, 7, 7, 7, 7, 7, 7, 7, 0xFF, 0xD8, 9, 9}), gkJpeg, 8},
        DetectCase{"placeable metafile", B({0xD7, 0xCD, 0xC6, 0x9A, 9, 9, 9, 9, 5, 5, 9, 9}), gkMetafile, 0},
        DetectCase{"placeable metafile with 00 00 at 8: read from 8",
                   B({0xD7, 0xCD, 0xC6, 0x9A, 9, 9, 9, 9, 0, 0, 9, 9}), gkMetafile, 8},
        DetectCase{"enhanced metafile (type 1)", B({1, 0, 0, 0, 9, 9, 9, 9, 5, 5, 9, 9}), gkMetafile, 0},
        DetectCase{"icon", B({0, 0, 1, 0, 9, 9, 9, 9, 5, 5, 9, 9}), gkIcon, 0},
        DetectCase{"icon after a header", B({9, 9, 9, 9, 9, 9, 9, 9, 0, 0, 1, 0}), gkIcon, 8},
        DetectCase{"nothing known", B({'G', 'I', 'F', '8', '9', 'a', 9, 9, 9, 9, 9, 9}), gkNone, 0},
        DetectCase{"empty", std::string(), gkNone, 0},
        DetectCase{"one byte", B({0x42}), gkNone, 0},
        DetectCase{"too short for the word at 8", B({9, 9, 9, 9, 9, 9, 9, 9, 0x42}), gkNone, 0},
        DetectCase{"too short for the icon's second word", B({9, 9, 9, 9, 9, 9, 9, 9, 0, 0, 1}), gkMetafile, 8}));

class PictureBlobTest : public PictureTest {
 protected:
  void SetUp() override {
    PictureTest::SetUp();
    form_.SetName("FormFoto");
    Screen().AddForm(&form_);
    data_ = new TClientDataSet(&form_);
    data_->SetName("Dati");
    data_->FieldDefs().Add("Foto", ftGraphic);
    data_->CreateDataSet();
    data_->Append();
    data_->Post();
  }
  void TearDown() override {
    Screen().RemoveForm(&form_);
    PictureTest::TearDown();
  }
  TField* Foto() { return data_->FieldByName("Foto"); }
  void SetFoto(const std::string& bytes) {
    data_->Edit();
    if (bytes.empty())
      Foto()->Clear();
    else
      Foto()->SetAsString(bytes);
    data_->Post();
  }
  TComponent form_;
  TClientDataSet* data_ = nullptr;
};

TEST_F(PictureBlobTest, BitmapsLoadFromTheStartOrAfterAHeader) {
  const std::string file = BitmapFileBytes(7, 5);
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string chance = file;  // bytes 8-9 of a file happen to read "BM"
  chance[8] = 0x42;
  chance[9] = 0x4D;
  // Each case must yield the same 7 x 5 bitmap: a header is skipped, and when bytes 8 and 9 match
  // only by chance the file still loads from the start.
  for (const Case& c : {Case{"a plain file", file}, Case{"an 8-byte header first", std::string(8, '\x11') + file},
                        Case{"a signature at 8 by chance: read from the start", chance}}) {
    SetFoto(c.bytes);
    // FromBlob and BlobPicture are reset before each load, so a success left over from an earlier
    // case cannot hide a failure.
    picture_->FromBlob = 0;
    picture_->BlobPicture.Clear();
    picture_->LoadFromField(Foto());
    EXPECT_EQ(picture_->FromBlob, 1) << c.what;
    EXPECT_EQ(picture_->BlobPicture.Width(), 7) << c.what;
    EXPECT_EQ(picture_->BlobPicture.Height(), 5) << c.what;
  }
}

// Unknown bytes raise with the message below and leave FromBlob untouched; a null blob counts as a
// load that empties BlobPicture and sets FromBlob.
TEST_F(PictureBlobTest, UnknownContentRaisesAndANullBlobEmptiesThePicture) {
  SetFoto("GIF89a......");
  picture_->FromBlob = 0;
  try {
    picture_->LoadFromField(Foto());
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Formato immagine sconosciuto.");
  }
  EXPECT_EQ(picture_->FromBlob, 0);

  // BlobPicture first gets a 3 x 3 graphic, so that the emptying can be seen.
  picture_->BlobPicture.SetGraphic(std::make_unique<TBitmap>(3, 3));
  SetFoto("");
  picture_->LoadFromField(Foto());
  EXPECT_EQ(picture_->FromBlob, 1);
  EXPECT_TRUE(picture_->BlobPicture.Empty());
}

// With values bound to blobs and the first line naming the field, the record's 200 x 100 bitmap is
// drawn in place of the stored 100 x 100 one, at the same 0,0,101,50 destination as the matching
// placement case.
TEST_F(PictureBlobTest, WhilePrintingTheBlobOfTheRecordReplacesTheStoredPicture) {
  report_->ValueBoundToBlob = true;
  SetBitmap(100, 100);
  picture_->Options = poStretch | poKeepAspect;
  picture_->Lines.Add("[FormFoto.Dati.Foto]");
  SetFoto(BitmapFileBytes(200, 100));
  Draw(1);
  EXPECT_THAT(device_.Log, ElementsAre("picture 0,0,101,50 clip none mode 4"));

  // A null blob leaves the object empty for that record.
  device_.Log.clear();
  SetFoto("");
  Draw(1);
  EXPECT_TRUE(device_.Log.empty());

  // Without a bound blob value the stored square picture is drawn (square:
  // scaled by the object's height, 100).
  report_->ValueBoundToBlob = false;
  Draw(1);
  EXPECT_THAT(device_.Log, ElementsAre("picture 0,0,100,101 clip none mode 4"));
}

}  // namespace
