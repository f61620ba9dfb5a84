// Shared set-up of the text and picture object tests: a device that writes
// down what reaches it (text with its position, clip, font and colour;
// fills; pictures with their destination and the clip in force), and a text
// object in a fixed-width font, where every character is 8 pixels wide and a
// line 15 pixels high.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bands_fixture.h"
#include "engine/model/MemoView.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/DeviceContext.h"
#include "platform/system/AnsiString.h"

class RecordingTextDevice : public TDeviceContext {
 public:
  void LineTo(int x, int y) override {
    const TPoint from = GetCurrentPosition();
    Log.push_back(Format("line %d,%d-%d,%d #%06x", from.x, from.y, x, y, int(Pen().lopnColor)));
    st_.pos = TPoint(x, y);
  }
  void Rectangle(int l, int t, int r, int b) override { Log.push_back(Format("rect %d,%d,%d,%d", l, t, r, b)); }
  void FillRect(const TRect& r, const LOGBRUSH& brush, std::shared_ptr<const TDib>) override {
    Log.push_back(Format("fill %d,%d,%d,%d #%06x", r.Left, r.Top, r.Right, r.Bottom, int(brush.lbColor)));
  }
  void Ellipse(int, int, int, int) override {}
  void Polyline(std::span<const TPoint>) override {}
  void Polygon(std::span<const TPoint>) override {}
  // "text x,y 'text' [clip l,t,r,b] h<lfHeight> e<escapement> #colour"
  void ExtTextOut(int x, int y, uint32_t options, const TRect* rect, std::u16string_view text,
                  const int32_t*) override {
    std::string line = Format("text %d,%d '", x, y) + Utf16ToAnsi(text) + "'";
    if ((options & ETO_CLIPPED) && rect) line += Format(" clip %d,%d,%d,%d", rect->Left, rect->Top, rect->Right, rect->Bottom);
    line += Format(" h%d e%d #%06x", int(Font().lfHeight), int(Font().lfEscapement), int(GetTextColor()));
    Log.push_back(line);
    Texts.push_back(line);
  }
  // "picture l,t,r,b clip l,t,r,b|none"
  void StretchDIBits(const TRect& dest, const TRect&, const TDibView&, uint32_t, uint32_t) override {
    std::string line = Format("picture %d,%d,%d,%d", dest.Left, dest.Top, dest.Right, dest.Bottom);
    if (HasClip()) {
      TRect box;
      GetClipBox(box);
      line += Format(" clip %d,%d,%d,%d", box.Left, box.Top, box.Right, box.Bottom);
    } else {
      line += " clip none";
    }
    Log.push_back(line + Format(" mode %d", GetStretchBltMode()));
  }

  std::vector<std::string> Log;
  std::vector<std::string> Texts;

  template <typename... A>
  static std::string Format(const char* pattern, A... args) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, pattern, args...);
    return buffer;
  }
};

// Printing (RenderMode 1) a text object at (10, 20), 100 x 60, with a
// one-pixel frame width and no frame lines: InsetX 2, InsetY 1, and the text
// clip (11, 20, 109, 80).
class MemoTest : public BuildStateTest {
 protected:
  void SetUp() override {
    BuildStateTest::SetUp();
    Engine().RenderMode = 1;
    Engine().MeasuredBottom = 0;
    memo_ = AddMemo(Page(), 10, 20, 100, 60);
    memo_->Font.SetName("Courier New");
  }
  void SetLines(std::initializer_list<const char*> lines) {
    memo_->Lines.Clear();
    for (const char* l : lines) memo_->Lines.Add(l);
  }
  std::vector<std::string> WorkLines() const {
    std::vector<std::string> out;
    for (int i = 0; i < memo_->WorkText.Count(); ++i) out.push_back(memo_->WorkText.Strings(i));
    return out;
  }
  void Draw(uint8_t pass) {
    memo_->RenderPass = pass;
    memo_->Draw(&canvas_);
  }

  RecordingTextDevice device_;
  TCanvas canvas_{&device_};
  TkdMemoView* memo_ = nullptr;
};
