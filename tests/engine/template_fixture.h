// Shared set-up of the template tests: the engine-wide state started, message
// boxes recorded instead of shown, and a small builder of little-endian bytes
// for hand-made template fixtures.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component/EngineGlobals.h"
#include "engine/core/EngineState.h"
#include "platform/forms/Application.h"
#include "platform/system/AnsiString.h"

class TemplateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitEngineGlobals();
    auto ui = std::make_unique<RecordingUiServices>();
    ui_ = ui.get();
    previousUi_ = SetUiServices(std::move(ui));
  }
  void TearDown() override {
    SetUiServices(std::move(previousUi_));
    Engine().LoadedVersion = 0;
  }
  const std::vector<RecordingUiServices::Box>& Boxes() const { return ui_->boxes; }

  RecordingUiServices* ui_ = nullptr;
  std::unique_ptr<UiServices> previousUi_;
};

// Little-endian bytes, appended field by field.
class ByteBuilder {
 public:
  ByteBuilder& U8(uint8_t v) { return Raw(&v, 1); }
  ByteBuilder& I16(int16_t v) { return Raw(&v, 2); }
  ByteBuilder& U16(uint16_t v) { return Raw(&v, 2); }
  ByteBuilder& I32(int32_t v) { return Raw(&v, 4); }
  ByteBuilder& Raw(std::string_view s) {
    bytes_.append(s);
    return *this;
  }
  // A length-byte string.
  ByteBuilder& Short(std::string_view s) {
    U8(uint8_t(s.size()));
    return Raw(s);
  }
  // A template string list in the form a version selects: counted from 26,
  // legacy (CR after each line, NUL at the end) before.
  ByteBuilder& List(const std::vector<std::string>& lines, int version) {
    if (version >= 26) {
      U16(uint16_t(lines.size()));
      for (const std::string& l : lines) {
        U16(uint16_t(l.size()));
        Raw(l);
      }
    } else {
      for (const std::string& l : lines) {
        Raw(l);
        U8('\r');
      }
      U8(0);
    }
    return *this;
  }
  const std::string& Bytes() const { return bytes_; }
  size_t Size() const { return bytes_.size(); }

 private:
  ByteBuilder& Raw(const void* p, size_t n) {
    bytes_.append(static_cast<const char*>(p), n);
    return *this;
  }
  std::string bytes_;
};
